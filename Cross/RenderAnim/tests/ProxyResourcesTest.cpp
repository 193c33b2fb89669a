/*
 * Checks how named proxies for textures, images, typefaces and models are made, kept and let go
 * through the warehouse. The first tests need no fixture: they question the type singletons, turn
 * texture names into file names, and swap or copy pixels in memory. The fixture tests then go
 * through RenderProxyImp, which hands back warehouse resources whose data is a proxy object, so a
 * repeated request is checked by comparing pointers. Two shared switches, name translation and the
 * newer texture format, steer the results, so a test that changes one must not leave it changed
 * for the next.
 */
#include "Cross/RenderAnim/ProxyResources.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderProxyImp.h"
#include "Cross/RenderAnim/TextureV3.h"
#include "Cross/RenderAnim/tests/TextureTestDevice.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Gfx/GImage.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns a copy, so the result outlives the local buffer, which starts zeroed and so is a valid
// empty string even before the call writes to it.
std::string Translated(const Inv::ResourceTypeInfo& type, const char* name)
{
    char buffer[Inv::kMaxResourceName] = {};
    type.TranslateName(buffer, name);
    return buffer;
}

TEST(ProxyResourceTypes, NamesFlagsAndTranslation)
{
    // Holds the type by reference, so the checks run on the singleton itself.
    struct Case {
        const Inv::ResourceTypeInfo& type;
        const char* name;
        bool flag;
    };
    const Case cases[] = {
        {ProxyTextureTypeInfo::Instance(), "Proxy: Texture", true},
        {ProxySampleTypeInfo::Instance(), "Proxy: Sound Sample", false},
        {ProxyImageTypeInfo::Instance(), "Proxy: Image", false},
        {ProxyGImageTypeInfo::Instance(), "Proxy: Scaleform Image", false},
        {ProxyTypefaceTypeInfo::Instance(), "Proxy: Typeface", false},
        {ProxyModelTypeInfo::Instance(), "Proxy: Model", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.type.GetTypeName(), c.name);
        EXPECT_EQ(c.type.GetFlag(), c.flag);
        // The literal is Art\UI\\Button.TGA once the escapes are read: letters go to lower case,
        // backslashes become slashes and the doubled one collapses to a single slash.
        EXPECT_EQ(Translated(c.type, "Art\\UI\\\\Button.TGA"), "art/ui/button.tga");
        EXPECT_EQ(c.type.LoadByName("") == nullptr, true);
    }
    // The casts give the braced list one element type, without which the loop could not deduce it.
    // These three types neither load by name nor offer a substitute; GetTypeface still yields a
    // face for any name, as a later test shows.
    for (const Inv::ResourceTypeInfo* type :
         {static_cast<const Inv::ResourceTypeInfo*>(&ProxySampleTypeInfo::Instance()),
          static_cast<const Inv::ResourceTypeInfo*>(&ProxyTypefaceTypeInfo::Instance()),
          static_cast<const Inv::ResourceTypeInfo*>(&ProxyModelTypeInfo::Instance())}) {
        SCOPED_TRACE(type->GetTypeName());
        EXPECT_EQ(type->CreateSubstitute("x"), nullptr);
        EXPECT_EQ(type->LoadByName("x"), nullptr);
    }
}

TEST(ProxyResourceTypes, TheTextureSwitchStoresWhatItIsGiven)
{
    const ProxyTextureTypeInfo& type = ProxyTextureTypeInfo::Instance();
    // Holds only while no earlier test has left the switch off.
    ASSERT_TRUE(ProxyTextureTypeInfo::GetTranslateNames()); // on at start
    ProxyTextureTypeInfo::SetTranslateNames(false);
    EXPECT_FALSE(ProxyTextureTypeInfo::GetTranslateNames());
    EXPECT_EQ(Translated(type, "Art\\UI\\Button.TGA"), "Art\\UI\\Button.TGA");
    // The switch is static and must go back on: other tests expect lower-case names with slashes.
    // The checks since it was turned off are EXPECTs, which do not leave the test, so this line is
    // reached even when one fails.
    ProxyTextureTypeInfo::SetTranslateNames(true);
    EXPECT_TRUE(ProxyTextureTypeInfo::GetTranslateNames());
    EXPECT_EQ(Translated(type, "Art\\UI\\Button.TGA"), "art/ui/button.tga");
}

TEST(ProxyResourceTypes, TextureFileNamesFollowTheAliasRules)
{
    struct Case {
        const char* name;
        bool throughWarehouse;
        bool newerFiles;
        const char* expected;
    };
    // The own load keeps the extension and only adds an alias where there is none. The warehouse
    // route drops the extension and, for older files, also turns "generic:" into "DATA:", so
    // "generic:art/box.tga" gives "DATA:art/box"; newer files keep the alias as spelled. Another
    // alias such as "mods:" stays. A dot that starts the file name, as in ".hidden", does not
    // begin an extension.
    const Case cases[] = {
        {"art/ui/box.tga", false, false, "DATA:art/ui/box.tga"},
        {"art/ui/box.tga", false, true, "GENERIC:art/ui/box.tga"},
        {"art/ui/box.tga", true, false, "DATA:art/ui/box"},
        {"art/ui/box.tga", true, true, "GENERIC:art/ui/box"},
        {"GENERIC:art/box.tga", false, false, "GENERIC:art/box.tga"}, // the own load keeps any alias
        {"generic:art/box.tga", true, false, "DATA:art/box"},
        {"generic:art/box.tga", true, true, "generic:art/box"},
        {"mods:art/box.tga", true, false, "mods:art/box"},
        {"art/v1.2/box", true, false, "DATA:art/v1.2/box"}, // a dot in a folder is no extension
        {"art/.hidden", true, false, "DATA:art/.hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.throughWarehouse ? " warehouse" : " own") +
                     (c.newerFiles ? " newer" : " older"));
        // Lives for one pass of the loop, so each case sets the format it needs.
        TextureFormatV3Scope scope(c.newerFiles);
        EXPECT_EQ(ProxyTextureFileName(c.name, c.throughWarehouse), c.expected);
    }
}

TEST(ProxyImages, ThirtyTwoBitPixelsSwapTheirFirstAndThirdByte)
{
    ImageRGBA32 image;
    image.Create(2, 1, true);
    const uint8_t before[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(image.GetPixelData(), before, sizeof before);
    SwapProxyImageRedBlue(image);
    const std::vector<uint8_t> after(image.GetPixelData(), image.GetPixelData() + 8);
    // Bytes 0 and 2 of each pixel trade places while 1 and 3 stay: 1 2 3 4 becomes 3 2 1 4.
    EXPECT_EQ(after, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));

    // Four palette pixels take one byte each. A swap that ignored the image type would turn them
    // into 3 2 1 4, so unchanged bytes show that it looks at the type first.
    Image_Palette palette;
    palette.Create(4, 1, true);
    std::memcpy(palette.GetPixelData(), before, 4);
    SwapProxyImageRedBlue(palette);
    EXPECT_EQ(std::vector<uint8_t>(palette.GetPixelData(), palette.GetPixelData() + 4),
              (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(ProxyImages, KitImagesTakeTheirFormatAndBytesFromTheImage)
{
    struct Case {
        const char* name;
        int32_t type;
        uint32_t width, height;
        int32_t kitFormat; // Format_None: no kit image
        size_t copied;
    };
    // For 32-bit images the count is width x height x 4, so 3 x 2 gives 24. For block formats each
    // side is divided by 4, rounded down but not below one, then multiplied by 8 bytes a block for
    // DXT1 or 16 for DXT3 and DXT5: 5 x 9 gives 1 x 2 blocks, 32 bytes. A side of zero gives no
    // kit image at all.
    const Case cases[] = {
        {"32-bit", IMAGETYPE_RGBA32, 3, 2, GImage::Format_RGBA, 24},
        {"dxt1 2x2: one block", IMAGETYPE_DXT1, 2, 2, GImage::Format_DXT1, 8},
        {"dxt3 8x4", IMAGETYPE_DXT3, 8, 4, GImage::Format_DXT3, 32},
        {"dxt5 5x9: 1 x 2 blocks", IMAGETYPE_DXT5, 5, 9, GImage::Format_DXT5, 32},
        {"dxt1 without width", IMAGETYPE_DXT1, 0, 4, GImage::Format_None, 0},
        {"palette", IMAGETYPE_PAL8, 4, 4, GImage::Format_None, 0},
        {"16-bit", IMAGETYPE_RGBA4444, 4, 4, GImage::Format_None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Image> image = Image::CreateOfType(c.type);
        image->Create(c.width, c.height, true);
        std::vector<uint8_t> source(image->GetPixelDataSize());
        // Counting from 1 makes the first 32 bytes, the most a case copies, all differ from zero,
        // so a copied byte cannot be mistaken for the zero fill checked below.
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i + 1);
        // An image without width may have no pixel storage, and memcpy must not be given a null
        // pointer even for zero bytes.
        if (!source.empty()) std::memcpy(image->GetPixelData(), source.data(), source.size());

        // The proxy takes over the image, so from here on the comparison relies on the bytes saved
        // in source.
        RenderProxyImp::ScaleformImageImp proxy(std::move(image));
        // The plain image is kept even in the cases that get no kit image.
        ASSERT_NE(proxy.GetImage(), nullptr);
        GImage* kit = proxy.GetScaleformImage();
        if (c.kitFormat == GImage::Format_None) {
            EXPECT_EQ(kit, nullptr);
            continue;
        }
        ASSERT_NE(kit, nullptr);
        EXPECT_EQ(kit->GetFormat(), c.kitFormat);
        EXPECT_EQ(kit->GetWidth(), c.width);
        EXPECT_EQ(kit->GetHeight(), c.height);
        // Has to stop the test on failure: the ranges below read that many bytes, and the unsigned
        // subtraction would wrap if the kit held fewer.
        ASSERT_GE(kit->GetDataSize(), c.copied);
        const uint8_t* data = kit->GetData();
        // The bytes arrive in their original order, so this class swaps no red and blue itself.
        EXPECT_EQ(std::vector<uint8_t>(data, data + c.copied),
                  std::vector<uint8_t>(source.begin(), source.begin() + c.copied));
        EXPECT_EQ(std::vector<uint8_t>(data + c.copied, data + kit->GetDataSize()),
                  std::vector<uint8_t>(kit->GetDataSize() - c.copied, 0))
            << "nothing past the copied blocks";
    }
}

// The rule device, a warehouse and a data folder that is both "DATA:" and
// "GENERIC:".
class ProxyResourceTest : public textest::TextureDeviceTest {
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        Inv::Warehouse::Setup();
        // A failure here ends SetUp and gtest skips the test body, but TearDown still runs. The
        // alias and its second name must match the pair given to RemoveAlias.
        ASSERT_TRUE(FilePath::AddAlias("generic", "proxyresourcetest", 100,
                                       FilePathHD::Create(m_data.Path().string().c_str(), FilePath::Mode_ReadWrite)));
        m_data.WriteBytes("art/ui/box.tga", textest::TexTgaBytes(2, 2, 255));
    }
    // Undoes SetUp in reverse. The warehouse shuts down before the base class's own teardown,
    // since proxies left in it can still own textures.
    void TearDown() override
    {
        FilePath::RemoveAlias("generic", "proxyresourcetest");
        Inv::Warehouse::Shutdown();
        // LoadTextureKeepsTheProxyUnderTheRequestedName ends with the newer format on, and a
        // failed ASSERT can leave any test early, so the reset belongs here and not in the tests.
        SetTextureFormatV3(false);
        TextureDeviceTest::TearDown();
    }

    // Keeps the warnings in the order they were logged and drops other levels, so unrelated
    // messages do not upset the counts.
    static std::vector<db::CapturedLine> Warnings(const db::CaptureSink& log)
    {
        std::vector<db::CapturedLine> out;
        for (const db::CapturedLine& line : log.Lines())
            if (line.level == db::Level::Warning) out.push_back(line);
        return out;
    }

    // As a member, the folder exists before SetUp points an alias at it and is destroyed only
    // after TearDown has removed that alias.
    textest::TextureDataFolder m_data{"proxyresources"};
    RenderProxyImp m_proxy;
};

TEST_F(ProxyResourceTest, LoadTextureKeepsTheProxyUnderTheRequestedName)
{
    db::CaptureSink log;
    // An empty or null name is turned down quietly, unlike a file that cannot be found, which logs
    // a warning.
    EXPECT_EQ(m_proxy.LoadTexture(""), nullptr);
    EXPECT_EQ(m_proxy.LoadTexture(nullptr), nullptr);
    EXPECT_TRUE(Warnings(log).empty());

    for (bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "newer files" : "older files");
        SetTextureFormatV3(newer);
        // The mixed-case spelling shows that the proxy reports its name as it was asked for, not
        // in translated form.
        const char* name = newer ? "Art/UI/box.tga" : "art/ui/box.tga";
        Inv::Resource* box = m_proxy.LoadTexture(name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetType(), &ProxyTextureTypeInfo::Instance());
        auto* texture = box->GetDataAs<RenderProxyImp::TextureImp>();
        EXPECT_STREQ(texture->GetName(), name);
        ASSERT_NE(texture->GetOwnTexture(), nullptr);
        EXPECT_EQ(texture->GetDeviceTexture(), texture->GetOwnTexture());
        EXPECT_EQ(texture->GetOwnTexture()->GetWidth(), 2);
        EXPECT_EQ(m_proxy.LoadTexture(name), box) << "the second call loads nothing";
        EXPECT_EQ(m_proxy.GetTexture(name), box);
        // Empties the type so that the next round has to load again; the count of 1 also shows
        // that the calls above made a single entry. The pointers box and texture must not be used
        // after this.
        ASSERT_EQ(Inv::Warehouse::Instance().Flush(ProxyTextureTypeInfo::Instance()), 1u);
    }

    EXPECT_EQ(m_proxy.LoadTexture("art/ui/none.tga"), nullptr);
    const std::vector<db::CapturedLine> warnings = Warnings(log);
    // The sink has been listening since the start of the test, so a single warning also means that
    // both successful rounds logged none.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].code, 0x5549u);
    EXPECT_EQ(warnings[0].text, "Unable to load texture 'art/ui/none.tga'!");
    // A failed LoadTexture leaves no entry behind, whereas GetTexture keeps a substitute under the
    // missing name.
    EXPECT_EQ(Inv::Warehouse::Instance().GetCount(ProxyTextureTypeInfo::Instance()), 0u);
}

TEST_F(ProxyResourceTest, GetTextureLoadsThroughTheWarehouseOrSubstitutesMagenta)
{
    EXPECT_EQ(m_proxy.GetTexture(""), nullptr);
    // The second name finds box.tga despite its .dds ending, because the warehouse route drops the
    // extension. A width of 2 tells the file from the substitute, which is 1 x 1.
    for (const char* name : {"art/ui/box.tga", "GENERIC:art/ui/box.dds"}) {
        SCOPED_TRACE(name);
        Inv::Resource* box = m_proxy.GetTexture(name);
        ASSERT_NE(box, nullptr);
        vx::Texture* device = box->GetDataAs<RenderProxyImp::TextureImp>()->GetDeviceTexture();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetWidth(), 2) << "the file, not the substitute";
    }

    Inv::Resource* missing = m_proxy.GetTexture("art/ui/none");
    ASSERT_NE(missing, nullptr);
    auto* substitute = missing->GetDataAs<RenderProxyImp::TextureImp>();
    EXPECT_STREQ(substitute->GetName(), "art/ui/none");
    ASSERT_NE(substitute->GetOwnTexture(), nullptr);
    EXPECT_EQ(substitute->GetOwnTexture()->GetWidth(), 1);
    EXPECT_EQ(substitute->GetOwnTexture()->GetHeight(), 1);
    // Translation turns this spelling into "art/ui/none", so the substitute made above is found
    // again and no second one is made.
    EXPECT_EQ(m_proxy.GetTexture("Art\\UI\\None"), missing);
}

TEST_F(ProxyResourceTest, ImageProxiesHoldTheImageWithRedAndBlueSwapped)
{
    std::unique_ptr<Image> loaded = LoadImageFile("art/ui/box.tga", IMAGETYPE_ANY, 0);
    ASSERT_NE(loaded, nullptr);
    // The loop below steps four bytes at a time and touches i + 2, which is only right for 32-bit
    // pixels.
    ASSERT_EQ(loaded->GetType(), IMAGETYPE_RGBA32);
    std::vector<uint8_t> expected(loaded->GetPixelData(), loaded->GetPixelData() + loaded->GetPixelDataSize());
    for (size_t i = 0; i < expected.size(); i += 4) std::swap(expected[i], expected[i + 2]);

    Inv::Resource* image = m_proxy.GetImage("art/ui/box.tga");
    ASSERT_NE(image, nullptr);
    const Image* plain = image->GetDataAs<RenderProxyImp::ImageImp>()->GetImage();
    EXPECT_EQ(std::vector<uint8_t>(plain->GetPixelData(), plain->GetPixelData() + plain->GetPixelDataSize()), expected);

    Inv::Resource* kit = m_proxy.GetScaleformImage("art/ui/box.tga");
    ASSERT_NE(kit, nullptr);
    // The same name gives two resources, because the plain image and the kit image are kept under
    // different types.
    EXPECT_NE(kit, image);
    GImage* gimage = kit->GetDataAs<RenderProxyImp::ScaleformImageImp>()->GetScaleformImage();
    ASSERT_NE(gimage, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(gimage->GetData(), gimage->GetData() + gimage->GetDataSize()), expected);

    EXPECT_EQ(m_proxy.GetImage(""), nullptr);
    EXPECT_EQ(m_proxy.GetScaleformImage(""), nullptr);
    // A missing image gives null; there is no substitute as there is for textures.
    EXPECT_EQ(m_proxy.GetImage("art/ui/none.tga"), nullptr);
}

TEST_F(ProxyResourceTest, TypefacesAreMadeForAnyName)
{
    Inv::Resource* face = m_proxy.GetTypeface("No Such Font");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetType(), &ProxyTypefaceTypeInfo::Instance());
    // The face keeps the capitals and spaces of the name it was asked for.
    EXPECT_STREQ(face->GetData()->GetName(), "No Such Font");
    EXPECT_EQ(m_proxy.GetTypeface("No Such Font"), face);
    EXPECT_EQ(Inv::Warehouse::Instance().GetCount(ProxyTypefaceTypeInfo::Instance()), 1u);
}

TEST_F(ProxyResourceTest, ModelProxiesHoldTheRenderModel)
{
    auto model = std::make_unique<RenderModel>();
    model->SetName("art/ui/spinner");
    // Put into the warehouse by hand, so that GetModel finds the model under its name without any
    // file.
    Inv::Resource* held = Inv::Warehouse::Instance().AddResource(std::move(model), RenderModelTypeInfo::Instance());
    ASSERT_NE(held, nullptr);

    Inv::Resource* proxy = m_proxy.GetModel("art/ui/spinner");
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetType(), &ProxyModelTypeInfo::Instance());
    auto* imp = proxy->GetDataAs<RenderProxyImp::ModelImp>();
    EXPECT_EQ(imp->GetModelResource(), held);
    EXPECT_EQ(imp->GetModel(), held->GetData());
    EXPECT_EQ(held->GetRefCount(), 1u) << "the proxy keeps its model";
    EXPECT_EQ(m_proxy.GetModel("art/ui/spinner"), proxy);
    // Flushing the proxy destroys it, so proxy and imp are dead from here on. The model stays in
    // the warehouse with no references, which is why held can still be read.
    EXPECT_EQ(Inv::Warehouse::Instance().Flush(proxy, ProxyModelTypeInfo::Instance()), 1u);
    EXPECT_EQ(held->GetRefCount(), 0u) << "and lets it go with itself";

    db::CaptureSink log;
    EXPECT_EQ(m_proxy.GetModel("art/ui/none"), nullptr);
    const std::vector<db::CapturedLine> warnings = Warnings(log);
    // Looks at the last warning and not at the count, as the failed model load may log warnings of
    // its own before the proxy's.
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back().code, 0x5549u);
    EXPECT_EQ(warnings.back().text, "Unable to load model 'art/ui/none'!");
    EXPECT_EQ(Inv::Warehouse::Instance().GetCount(ProxyModelTypeInfo::Instance()), 0u);
}

} // namespace
