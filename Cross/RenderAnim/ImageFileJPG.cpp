// JPEG pictures through libjpeg-turbo, loaded at first use (JpegLibrary.h).
//
// The codec asks of the library what an init/read/write/free JPEG library
// offers, mapped onto the libjpeg API like this:
//   init (properties)            jpeg_std_error with our error trap, then
//                                jpeg_CreateDecompress / jpeg_CreateCompress
//   read, parameters from a      jpeg_mem_src over the file's bytes,
//     buffer                     jpeg_read_header: width and height
//   read, whole image from a     out_color_space JCS_EXT_BGRA,
//     buffer: top-down rows,     jpeg_start_decompress, jpeg_read_scanlines
//     4 channels, RGBA, then     into the image's rows from the top,
//     R,G,B,A -> B,G,R,A         jpeg_finish_decompress; the library writes
//                                the channels in the image's B, G, R, A
//                                order with A = 255 itself, so no second
//                                pass reorders them
//   write, whole image to a      jpeg_mem_dest, 3 components JCS_RGB in,
//     file: 3 channels RGB in,   jpeg_set_defaults, jpeg_set_colorspace
//     YCbCr out, 4:1:1           (JCS_YCbCr), luminance sampled 2x2 against
//     subsampling, quality 100   each chroma component, jpeg_set_quality(100),
//                                jpeg_start_compress, jpeg_write_scanlines
//                                from the top, jpeg_finish_compress; the
//                                bytes then go to the file through the file
//                                library, like every other writer's
//   free                         jpeg_destroy_decompress / _compress
// A failure of any call is a result: the library's error exit jumps back
// to the step that called it (a fresh setjmp per step, with no C++ object
// of that step alive across the jump). A picture that ends early (the
// library's "premature end of data" warning, where it would fill the rest
// with grey) is refused.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageConvert.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/ImageFileSupport.h"
#include "Cross/RenderAnim/JpegLibrary.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/Win/DynamicLibrary.h"
#include "Engine/Win/FloatControl.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

struct JpegFunctions {
    decltype(&jpeg_std_error) stdError = nullptr;
    decltype(&jpeg_CreateDecompress) createDecompress = nullptr;
    decltype(&jpeg_destroy_decompress) destroyDecompress = nullptr;
    decltype(&jpeg_mem_src) memSrc = nullptr;
    decltype(&jpeg_read_header) readHeader = nullptr;
    decltype(&jpeg_start_decompress) startDecompress = nullptr;
    decltype(&jpeg_read_scanlines) readScanlines = nullptr;
    decltype(&jpeg_finish_decompress) finishDecompress = nullptr;
    decltype(&jpeg_CreateCompress) createCompress = nullptr;
    decltype(&jpeg_destroy_compress) destroyCompress = nullptr;
    decltype(&jpeg_mem_dest) memDest = nullptr;
    decltype(&jpeg_set_defaults) setDefaults = nullptr;
    decltype(&jpeg_set_colorspace) setColorspace = nullptr;
    decltype(&jpeg_set_quality) setQuality = nullptr;
    decltype(&jpeg_start_compress) startCompress = nullptr;
    decltype(&jpeg_write_scanlines) writeScanlines = nullptr;
    decltype(&jpeg_finish_compress) finishCompress = nullptr;
};

namespace {

template <class F>
bool LookUp(void* module, const char* name, F& entry)
{
    entry = reinterpret_cast<F>(Win::GetProcAddress(module, name));
    return entry != nullptr;
}

bool LookUpAll(void* module, JpegFunctions& f)
{
    bool ok = true;
    ok &= LookUp(module, "jpeg_std_error", f.stdError);
    ok &= LookUp(module, "jpeg_CreateDecompress", f.createDecompress);
    ok &= LookUp(module, "jpeg_destroy_decompress", f.destroyDecompress);
    ok &= LookUp(module, "jpeg_mem_src", f.memSrc);
    ok &= LookUp(module, "jpeg_read_header", f.readHeader);
    ok &= LookUp(module, "jpeg_start_decompress", f.startDecompress);
    ok &= LookUp(module, "jpeg_read_scanlines", f.readScanlines);
    ok &= LookUp(module, "jpeg_finish_decompress", f.finishDecompress);
    ok &= LookUp(module, "jpeg_CreateCompress", f.createCompress);
    ok &= LookUp(module, "jpeg_destroy_compress", f.destroyCompress);
    ok &= LookUp(module, "jpeg_mem_dest", f.memDest);
    ok &= LookUp(module, "jpeg_set_defaults", f.setDefaults);
    ok &= LookUp(module, "jpeg_set_colorspace", f.setColorspace);
    ok &= LookUp(module, "jpeg_set_quality", f.setQuality);
    ok &= LookUp(module, "jpeg_start_compress", f.startCompress);
    ok &= LookUp(module, "jpeg_write_scanlines", f.writeScanlines);
    ok &= LookUp(module, "jpeg_finish_compress", f.finishCompress);
    return ok;
}

// Far more pixels per byte of file than any real JPEG reaches (a flat grey
// picture in baseline coding takes about one byte per 64 pixels).
constexpr uint64_t kJpegMaxPixelsPerByte = 16384;

// The library's error manager with the jump back to the calling step. The
// manager comes first: the library hands its address back as the record's.
struct JpegErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    int firstWarning = -1; // the first warning's message code
    char message[JMSG_LENGTH_MAX] = {};
};

void TrapErrorExit(j_common_ptr info)
{
    auto* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
    (*info->err->format_message)(info, trap->message);
    std::longjmp(trap->jump, 1);
}

// Warnings (level -1) are kept, not printed; trace messages are dropped.
void TrapEmitMessage(j_common_ptr info, int level)
{
    auto* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
    if (level < 0 && trap->firstWarning < 0) trap->firstWarning = info->err->msg_code;
}

void InstallTrap(const JpegFunctions& f, JpegErrorTrap& trap)
{
    f.stdError(&trap.manager);
    trap.manager.error_exit = TrapErrorExit;
    trap.manager.emit_message = TrapEmitMessage;
}

struct JpegDecoder {
    jpeg_decompress_struct info;
    JpegErrorTrap trap;
    bool created = false;
};

struct JpegEncoder {
    jpeg_compress_struct info;
    JpegErrorTrap trap;
    bool created = false;
    unsigned char* output = nullptr; // malloc'd by the library's memory destination
    unsigned long outputSize = 0;
};

// Each step below holds only plain values, so the library's error exit
// may jump back into it.

bool DecodeHeader(const JpegFunctions& f, JpegDecoder& d, const uint8_t* bytes, size_t size)
{
    d.info.err = &d.trap.manager;
    if (setjmp(d.trap.jump)) return false;
    f.createDecompress(&d.info, JPEG_LIB_VERSION, sizeof(d.info));
    d.created = true;
    f.memSrc(&d.info, bytes, static_cast<unsigned long>(size));
    return f.readHeader(&d.info, TRUE) == JPEG_HEADER_OK;
}

bool DecodeRows(const JpegFunctions& f, JpegDecoder& d, JSAMPROW* rows)
{
    if (setjmp(d.trap.jump)) return false;
    d.info.out_color_space = JCS_EXT_BGRA;
    f.startDecompress(&d.info);
    if (d.info.output_width != d.info.image_width || d.info.output_height != d.info.image_height ||
        d.info.output_components != 4) {
        return false;
    }
    while (d.info.output_scanline < d.info.output_height) {
        const JDIMENSION line = d.info.output_scanline;
        if (f.readScanlines(&d.info, rows + line, d.info.output_height - line) == 0) return false;
    }
    f.finishDecompress(&d.info);
    return true;
}

bool EncodeRows(const JpegFunctions& f, JpegEncoder& e, uint32_t width, uint32_t height, JSAMPROW* rows)
{
    e.info.err = &e.trap.manager;
    if (setjmp(e.trap.jump)) return false;
    f.createCompress(&e.info, JPEG_LIB_VERSION, sizeof(e.info));
    e.created = true;
    f.memDest(&e.info, &e.output, &e.outputSize);
    e.info.image_width = width;
    e.info.image_height = height;
    e.info.input_components = 3;
    e.info.in_color_space = JCS_RGB;
    f.setDefaults(&e.info);
    f.setColorspace(&e.info, JCS_YCbCr);
    e.info.comp_info[0].h_samp_factor = 2;
    e.info.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        e.info.comp_info[c].h_samp_factor = 1;
        e.info.comp_info[c].v_samp_factor = 1;
    }
    f.setQuality(&e.info, 100, TRUE);
    f.startCompress(&e.info, TRUE);
    while (e.info.next_scanline < e.info.image_height) {
        const JDIMENSION line = e.info.next_scanline;
        if (f.writeScanlines(&e.info, rows + line, e.info.image_height - line) == 0) return false;
    }
    f.finishCompress(&e.info);
    return true;
}

void RefuseJpeg(const char* name, const JpegErrorTrap& trap, const char* otherwise)
{
    ImageFileIO::TraceRefusal(name, trap.message[0] ? trap.message : otherwise);
}

} // namespace

JpegLibrary::JpegLibrary(std::string moduleName)
    : m_moduleName(std::move(moduleName)), m_functions(std::make_unique<JpegFunctions>())
{}

JpegLibrary::~JpegLibrary()
{
    if (m_module) Win::FreeLibrary(m_module);
}

bool JpegLibrary::Load()
{
    if (!m_enabled) return false;
    const Win::FloatEnvironmentGuard keepFloatEnvironment;
    if (!m_module) {
        m_module = Win::LoadLibrary(m_moduleName);
        if (!m_module) {
            dbTracef("TEXTURES -- JPEG library '%s' not available: %s", m_moduleName.c_str(),
                     Win::GetLastLibraryError().c_str());
            m_enabled = false;
            return false;
        }
        if (!LookUpAll(m_module, *m_functions)) {
            dbTracef("TEXTURES -- JPEG library '%s' lacks an entry: %s", m_moduleName.c_str(),
                     Win::GetLastLibraryError().c_str());
            Win::FreeLibrary(m_module);
            m_module = nullptr;
            *m_functions = JpegFunctions{};
            m_enabled = false;
        }
    }
    return m_enabled;
}

JpegLibrary& TheJpegLibrary()
{
    static JpegLibrary library;
    return library;
}

std::unique_ptr<Image> ReadJPG(int32_t& hint, ByteStream& stream, const char* name, JpegLibrary& library)
{
    if (!library.Load()) return nullptr;
    const JpegFunctions& f = *library.GetFunctions();
    return ImageFileIO::Guarded(name, [&]() -> std::unique_ptr<Image> {
        const uint64_t left = ImageFileIO::BytesLeft(stream);
        if (left > SIZE_MAX || left > 0xFFFFFFFFu) {
            ImageFileIO::TraceRefusal(name, "JPEG file too large");
            return nullptr;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(left));
        if (!ImageFileIO::ReadExact(stream, bytes.data(), bytes.size())) {
            ImageFileIO::TraceRefusal(name, "file ends early");
            return nullptr;
        }

        JpegDecoder decoder;
        InstallTrap(f, decoder.trap);
        struct Destroy {
            const JpegFunctions& f;
            JpegDecoder& d;
            ~Destroy()
            {
                if (d.created) f.destroyDecompress(&d.info);
            }
        } destroy{f, decoder};

        if (!DecodeHeader(f, decoder, bytes.data(), bytes.size())) {
            RefuseJpeg(name, decoder.trap, "no JPEG picture");
            return nullptr;
        }
        const uint32_t width = decoder.info.image_width;
        const uint32_t height = decoder.info.image_height;
        const uint64_t pixels = uint64_t(width) * height;
        if (width == 0 || height == 0 || pixels > kMaxImageFilePixels) {
            ImageFileIO::TraceRefusal(name, "declares more pixels than an image may have");
            return nullptr;
        }
        // A JPEG spends a few bits at least on every 8x8 block, so a small
        // file that declares a huge picture ends early; refused before its
        // storage is taken, not after the library filled it with grey.
        if (pixels > uint64_t(bytes.size()) * kJpegMaxPixelsPerByte) {
            ImageFileIO::TraceRefusal(name, "declares more pixels than the file holds");
            return nullptr;
        }
        auto image = std::make_unique<ImageRGBA32>();
        image->Create(width, height, true);
        std::vector<JSAMPROW> rows(height);
        for (uint32_t y = 0; y < height; ++y) {
            rows[y] = reinterpret_cast<JSAMPROW>(image->GetPixels() + size_t(y) * width);
        }
        if (!DecodeRows(f, decoder, rows.data())) {
            RefuseJpeg(name, decoder.trap, "JPEG picture not decoded");
            return nullptr;
        }
        if (decoder.trap.firstWarning == JWRN_JPEG_EOF) {
            ImageFileIO::TraceRefusal(name, "file ends early");
            return nullptr;
        }
        hint = kTextureHintRGB;
        return image;
    });
}

bool WriteJPG(const Image& image, ByteStream& stream, JpegLibrary& library)
{
    try {
        std::unique_ptr<Image> converted;
        const Image* source = &image;
        if (image.GetType() != IMAGETYPE_RGB888) {
            converted = ConvertImage(IMAGETYPE_RGB888, image);
            if (!converted) return false;
            source = converted.get();
        }
        if (!library.Load()) return false;
        const JpegFunctions& f = *library.GetFunctions();

        const uint32_t width = source->GetWidth();
        const uint32_t height = source->GetHeight();
        const auto* pixels = static_cast<const ImageRGB888*>(source)->GetPixels();
        std::vector<JSAMPROW> rows(height);
        for (uint32_t y = 0; y < height; ++y) {
            // The library only reads the rows it is given to compress.
            rows[y] = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(pixels + size_t(y) * width));
        }

        JpegEncoder encoder;
        InstallTrap(f, encoder.trap);
        const bool encoded = EncodeRows(f, encoder, width, height, rows.data());
        if (encoder.created) f.destroyCompress(&encoder.info);
        const bool written = encoded && ImageFileIO::WriteExact(stream, encoder.output, encoder.outputSize);
        std::free(encoder.output);
        return written;
    } catch (const std::exception& e) {
        dbTracef("TEXTURES -- JPEG not written: %s", e.what());
        return false;
    }
}
