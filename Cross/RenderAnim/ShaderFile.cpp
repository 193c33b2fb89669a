#include "Cross/RenderAnim/ShaderFile.h"

#include "Cross/RenderAnim/ShaderImp.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/FilePath.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <strings.h>

namespace {

bool s_shaderBlueprintLoading = false;

std::string ShaderPath(const char* name, const char* alias)
{
    std::string path = fs::HasAlias(name) ? std::string(name) : std::string(alias) + ":" + name;
    const size_t length = path.size();
    if (length < 4 || strcasecmp(path.c_str() + length - 4, ".msh") != 0) path += ".msh";
    return path;
}

std::unique_ptr<ShaderImp> ReadShader(const char* name, const char* alias)
{
    if (!name || !*name) {
        dbTracef("RENDER ANIM -- '%s': %s", name ? name : "", "no shader name");
        return nullptr;
    }
    const std::string path = ShaderPath(name, alias);
    try {
        ByteStreamProxy stream = FilePath::OpenStream(path.c_str(), 1);
        if (!stream) throw std::runtime_error("cannot open " + path);
        // The shader file reader comes with the model file code; until then
        // a shader file is refused rather than guessed at.
        throw std::runtime_error("shader files cannot be read yet");
    } catch (const std::exception& e) {
        dbTracef("RENDER ANIM -- '%s': %s", name, e.what());
        return nullptr;
    }
}

} // namespace

std::unique_ptr<ShaderImp> LoadShaderFile(const char* name)
{
    dbTracef("SHADER USAGE -- Loading shared shader '%s'...", name ? name : "");
    return ReadShader(name, "DATA");
}

std::unique_ptr<ShaderImp> LoadShaderChunked(const char* name)
{
    return ReadShader(name, "GENERIC");
}

void SetShaderBlueprintLoading(bool on)
{
    s_shaderBlueprintLoading = on;
}

bool GetShaderBlueprintLoading()
{
    return s_shaderBlueprintLoading;
}
