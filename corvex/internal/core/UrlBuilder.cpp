#include "corvex/internal/core/UrlBuilder.h"

#include <cstring>

#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/StringFunctions.h"

namespace Corvex {

namespace {

// Compares the unencoded name, as m_params holds it. A name added to the list turns every call
// with that parameter into a POST.
bool IsCredentialName(const NarrowString& name)
{
    for (const char* credential : kCredentialParameterNames) {
        if (name == credential) return true;
    }
    return false;
}

// The text as a JSON string: quotes around it, '"' and '\' escaped, and
// every control character (below 0x20, and DEL) written as \u00XX, so a
// name another player chose can neither end the string nor break the
// array the server parses.
void AppendJsonString(NarrowString& out, const NarrowString& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.Append("\"", 1);
    const char* data = text.c_str();
    for (uint32_t i = 0; i < text.Length(); ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte < 0x20 || byte == 0x7f) {
            const char escaped[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xf]};
            out.Append(escaped, 6);
            continue;
        }
        if (byte == '"' || byte == '\\') out.Append("\\", 1);
        out.Append(data + i, 1);
    }
    out.Append("\"", 1);
}

// "[" the element texts separated by "," "]".
template <typename T, typename ToText>
NarrowString ComposeArray(const NetworkArray<T>& values, ToText toText)
{
    // toText appends to the string it is given instead of returning one. The values 4 and 5 give
    // [4,5]; the brackets and commas are URL-encoded later, in Build.
    NarrowString text("[", 1);
    for (uint32_t i = 0; i < values.Count(); ++i) {
        if (i > 0) text.Append(",", 1);
        toText(text, values[i]);
    }
    text.Append("]", 1);
    return text;
}

template <typename T>
NarrowString ComposeNumberArray(const NetworkArray<T>& values)
{
    return ComposeArray(values, [](NarrowString& out, T value) { out += NumberToString(value); });
}

// A C string of at most `capacity` bytes that may lack its terminator.
NarrowString BoundedText(const char* text, size_t capacity)
{
    // strnlen stops at the capacity, so a completely filled buffer without a zero yields all its
    // bytes and nothing beyond it is read.
    return NarrowString(text, static_cast<uint32_t>(strnlen(text, capacity)));
}

} // namespace

HttpURLBuilder::HttpURLBuilder()
{
    Clear();
}

void HttpURLBuilder::Clear()
{
    m_params.Clear();
    m_path.Clear();
    m_paramText.Clear();
    m_urlText.Clear();
    m_credentials = false;
    m_changed = true;
}

void HttpURLBuilder::SetPath(const NarrowString& path)
{
    m_path = path;
    m_changed = true;
}

void HttpURLBuilder::SetParam(const NarrowString& name, const NarrowString& value)
{
    // Set ahead of the loop because the replacing branch returns early.
    m_changed = true;
    for (ArgPair& pair : m_params) {
        if (pair.name == name) {
            pair.value = value;
            return;
        }
    }
    // Reached only when no pair has this name, so names stay unique and FindParam's first match is
    // the only one.
    m_params.PushBack(ArgPair{name, value});
}

void HttpURLBuilder::SetParamWString(const NarrowString& name, const WideString& value)
{
    NarrowString utf8;
    value.ToUtf8(utf8);
    SetParam(name, utf8);
}

void HttpURLBuilder::SetParamInt(const NarrowString& name, int32_t value)
{
    SetParam(name, NumberToString(value));
}

void HttpURLBuilder::SetParamInt64(const NarrowString& name, int64_t value)
{
    SetParam(name, NumberToString(value));
}

void HttpURLBuilder::SetParamUInt(const NarrowString& name, uint32_t value)
{
    SetParam(name, NumberToString(value));
}

void HttpURLBuilder::SetParamUInt64(const NarrowString& name, uint64_t value)
{
    SetParam(name, NumberToString(value));
}

void HttpURLBuilder::SetParamByte(const NarrowString& name, uint8_t value)
{
    // Widened so that the byte is written as a number: 65 gives "65", not a letter.
    SetParam(name, NumberToString(uint32_t{value}));
}

void HttpURLBuilder::SetParamChar(const NarrowString& name, char value)
{
    SetParam(name, NumberToString(value));
}

void HttpURLBuilder::SetParamFloat(const NarrowString& name, float value)
{
    SetParam(name, NumberToString(value));
}

void HttpURLBuilder::SetParamDouble(const NarrowString& name, double value)
{
    SetParam(name, NumberToString(value));
}

void HttpURLBuilder::SetParamStringArray(const NarrowString& name, const NetworkArray<NarrowString>& values)
{
    SetParam(name,
             ComposeArray(values, [](NarrowString& out, const NarrowString& value) { AppendJsonString(out, value); }));
}

void HttpURLBuilder::SetParamWStringArray(const NarrowString& name, const NetworkArray<WideString>& values)
{
    SetParam(name, ComposeArray(values, [](NarrowString& out, const WideString& value) {
                 // A new buffer for each element, so no bytes of one element can carry over into
                 // the next.
                 NarrowString utf8;
                 value.ToUtf8(utf8);
                 AppendJsonString(out, utf8);
             }));
}

void HttpURLBuilder::SetParamIntArray(const NarrowString& name, const NetworkArray<int32_t>& values)
{
    SetParam(name, ComposeNumberArray(values));
}

void HttpURLBuilder::SetParamInt64Array(const NarrowString& name, const NetworkArray<int64_t>& values)
{
    SetParam(name, ComposeNumberArray(values));
}

void HttpURLBuilder::SetParamUIntArray(const NarrowString& name, const NetworkArray<uint32_t>& values)
{
    SetParam(name, ComposeNumberArray(values));
}

void HttpURLBuilder::SetParamByteArray(const NarrowString& name, const NetworkArray<uint8_t>& values)
{
    SetParam(name,
             ComposeArray(values, [](NarrowString& out, uint8_t value) { out += NumberToString(uint32_t{value}); }));
}

void HttpURLBuilder::SetParamCharArray(const NarrowString& name, const NetworkArray<char>& values)
{
    SetParam(name, ComposeNumberArray(values));
}

void HttpURLBuilder::SetParamFloatArray(const NarrowString& name, const NetworkArray<float>& values)
{
    SetParam(name, ComposeNumberArray(values));
}

void HttpURLBuilder::SetParamDoubleArray(const NarrowString& name, const NetworkArray<double>& values)
{
    SetParam(name, ComposeNumberArray(values));
}

void HttpURLBuilder::SetCarriesCredentials()
{
    m_credentials = true;
    m_changed = true;
}

bool HttpURLBuilder::Build()
{
    if (!m_changed) return IsPost();

    m_paramText.Clear();
    for (uint32_t i = 0; i < m_params.Count(); ++i) {
        if (i > 0) m_paramText.Append("&", 1);
        m_paramText += UrlEncode(m_params[i].name);
        m_paramText.Append("=", 1);
        m_paramText += UrlEncode(m_params[i].value);
    }
    m_urlText = m_path;
    // Added even without parameters: the path "/a" alone gives "/a?".
    m_urlText.Append("?", 1);
    m_urlText += m_paramText;

    // Must be cleared before IsPost, which calls Build while the mark is set; otherwise the two
    // would call each other without end.
    m_changed = false;
    return IsPost();
}

bool HttpURLBuilder::IsPost()
{
    if (m_changed) return Build();
    if (m_credentials) return true;
    for (const ArgPair& pair : m_params) {
        if (IsCredentialName(pair.name)) return true;
    }
    // Counts the encoded text but not the "?", so a path of 100 and parameters of 1900 characters
    // still go as a GET. The 64-bit sum cannot wrap.
    return uint64_t{m_paramText.Length()} + m_path.Length() > kMaxGetLength;
}

const NarrowString& HttpURLBuilder::GetRequestPath()
{
    // m_urlText holds the parameters even for a POST, so this choice is what keeps them out of the
    // request path. The returned reference changes with the next recomposition.
    return Build() ? m_path : m_urlText;
}

const NarrowString& HttpURLBuilder::GetParameterText()
{
    Build();
    return m_paramText;
}

const NarrowString* HttpURLBuilder::FindParam(const char* name) const
{
    for (const ArgPair& pair : m_params) {
        // Points into m_params, so use the result before the parameters change again.
        if (pair.name == name) return &pair.value;
    }
    return nullptr;
}

void AddCommonParameters(HttpURLBuilder& builder, const NetworkSettings& settings, const NarrowString& sessionId,
                         int32_t accessLevel)
{
    // An empty session id adds nothing and leaves a "sessionID" set earlier in place.
    if (!sessionId.IsEmpty()) builder.SetParam("sessionID", sessionId);
    if (accessLevel == 0) {
        // sizeof gives the buffer's capacity only while these settings are arrays; for a pointer
        // it would be the pointer's size.
        builder.SetParam("title", BoundedText(settings.title, sizeof settings.title));
        builder.SetParam("language", BoundedText(settings.language, sizeof settings.language));
        builder.SetParamInt("clientLibVersion", kClientLibVersion);
    }
}

} // namespace Corvex
