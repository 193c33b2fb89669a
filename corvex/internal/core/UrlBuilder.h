#pragma once
// Corvex::HttpURLBuilder: the path and named parameters of one web-service
// call, composed on demand into the texts the HTTP request sends: the
// URL-encoded parameter text and, for a GET, the path with that text behind
// a "?".
//
// The method: a call whose path and parameter text together exceed 2000
// characters goes as a POST with the parameters as its form body; so does
// every call that carries the session id or credentials (parameters named
// in kCredentialParameterNames, or a builder marked with
// SetCarriesCredentials), so that those values never appear in a URL and
// therefore never in a URL log. Other calls go as a GET.
//
// Names and values are kept unescaped; Build escapes both.
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

struct NetworkSettings;

class HttpURLBuilder : public NetworkMemoryPool {
public:
    // Longer path plus parameter text goes as POST.
    static constexpr uint32_t kMaxGetLength = 2000;

    struct ArgPair {
        NarrowString name;
        NarrowString value;
    };

    HttpURLBuilder();
    HttpURLBuilder(const HttpURLBuilder& other) = default;
    HttpURLBuilder& operator=(const HttpURLBuilder& other) = default;
    virtual ~HttpURLBuilder() = default;

    // Empties the parameters, the path and the composed texts, and forgets
    // a credentials mark.
    void Clear();
    void SetPath(const NarrowString& path);
    // Replaces the value of the parameter with exactly this name (keeping
    // its position) or appends a new pair.
    void SetParam(const NarrowString& name, const NarrowString& value);

    void SetParamWString(const NarrowString& name, const WideString& value); // as UTF-8
    void SetParamInt(const NarrowString& name, int32_t value);
    void SetParamInt64(const NarrowString& name, int64_t value);
    void SetParamUInt(const NarrowString& name, uint32_t value);
    void SetParamUInt64(const NarrowString& name, uint64_t value);
    void SetParamByte(const NarrowString& name, uint8_t value); // also bools: 0 or 1
    void SetParamChar(const NarrowString& name, char value);
    void SetParamFloat(const NarrowString& name, float value); // as printf's %g
    void SetParamDouble(const NarrowString& name, double value);

    // "[" elements separated by "," "]"; strings as JSON strings (quotes
    // and backslashes escaped), numbers as the scalar setters write them,
    // characters unquoted. An empty array gives "[]".
    void SetParamStringArray(const NarrowString& name, const NetworkArray<NarrowString>& values);
    void SetParamWStringArray(const NarrowString& name, const NetworkArray<WideString>& values);
    void SetParamIntArray(const NarrowString& name, const NetworkArray<int32_t>& values);
    void SetParamInt64Array(const NarrowString& name, const NetworkArray<int64_t>& values);
    void SetParamUIntArray(const NarrowString& name, const NetworkArray<uint32_t>& values);
    void SetParamByteArray(const NarrowString& name, const NetworkArray<uint8_t>& values);
    void SetParamCharArray(const NarrowString& name, const NetworkArray<char>& values);
    void SetParamFloatArray(const NarrowString& name, const NetworkArray<float>& values);
    void SetParamDoubleArray(const NarrowString& name, const NetworkArray<double>& values);

    // The call carries credentials of its own (a password, a ticket) under
    // a name the list below does not know: it goes as POST.
    void SetCarriesCredentials();
    bool CarriesCredentials() const { return m_credentials; }

    // Composes the texts when something changed; true for POST.
    bool Build();
    bool IsPost();
    // The path for a POST, else the URL text (path, "?", parameters).
    const NarrowString& GetRequestPath();
    // The encoded parameters: a POST's form body, a GET's query.
    const NarrowString& GetParameterText();

    const NarrowString& GetPath() const { return m_path; }
    const NetworkArray<ArgPair>& GetParams() const { return m_params; }
    // The unescaped value of a parameter, or null.
    const NarrowString* FindParam(const char* name) const;

private:
    NetworkArray<ArgPair> m_params; // in the order each name was first set
    NarrowString m_path;
    NarrowString m_paramText; // composed by Build
    NarrowString m_urlText;   // composed by Build
    bool m_changed = true;
    bool m_credentials = false;
};

// Parameter names whose values are session ids or credentials: a builder
// holding one of them always goes as POST.
inline constexpr const char* kCredentialParameterNames[] = {"sessionID", "password", "newPassword", "authToken",
                                                            "auth",      "ticket",   "steamTicket"};

// The version of the client library the server is told with every call
// that may go without a connection.
inline constexpr int32_t kClientLibVersion = 18;

// The parameters every server call gets when it is sent: "sessionID" when
// the client is connected (non-empty session id), and, for calls of access
// level 0, "title", "language" (from the settings block) and
// "clientLibVersion".
void AddCommonParameters(HttpURLBuilder& builder, const NetworkSettings& settings, const NarrowString& sessionId,
                         int32_t accessLevel);

} // namespace Corvex
