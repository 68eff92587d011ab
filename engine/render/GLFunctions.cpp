/*
 * Fills the global GL function pointers from a resolver and turns shader source into linked
 * programs. A successful load must come first, since compile and buildProgram call through those
 * pointers. buildProgram asks the program cache first, and compiles, links and stores only when
 * that yields 0.
 */
#include "engine/render/GLFunctions.h"

#include "engine/render/ProgramCache.h"

namespace engine::gl {

#define VELIMO_GL_DEFINE(type, name, symbol) type name = nullptr;
VELIMO_GL_FUNCTIONS(VELIMO_GL_DEFINE)
#undef VELIMO_GL_DEFINE

const char* load(void* (*getProc)(const char*)) {
// Stringizing the symbol gives both the lookup name and the return value; stopping at the first
// miss leaves later pointers as they were.
#define VELIMO_GL_LOAD(type, name, symbol)           \
    name = reinterpret_cast<type>(getProc(#symbol)); \
    if (!name) return #symbol;
    VELIMO_GL_FUNCTIONS(VELIMO_GL_LOAD)
#undef VELIMO_GL_LOAD
    loadProgramBinaryFunctions(getProc);
    return nullptr;
}

static unsigned compile(GLenum type, const std::string& src, std::string& error) {
    const unsigned s = CreateShader(type);
    const char* p = src.c_str();
    ShaderSource(s, 1, &p, nullptr);
    CompileShader(s);
    int ok = 0;
    GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        GetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader compile failed: ") + log;
        DeleteShader(s);
        return 0;
    }
    return s;
}

unsigned buildProgram(const std::string& header, const char* vs, const char* fs,
                      std::string& error) {
    std::uint64_t key = 0;
    if (const unsigned cached = loadCachedProgram(header, vs, fs, key)) return cached;
    const unsigned v = compile(GL_VERTEX_SHADER, header + vs, error);
    if (!v) return 0;
    const unsigned f = compile(GL_FRAGMENT_SHADER, header + fs, error);
    if (!f) {
        DeleteShader(v);
        return 0;
    }
    const unsigned p = CreateProgram();
    AttachShader(p, v);
    AttachShader(p, f);
    prepareLink(p);
    LinkProgram(p);
    // GL only flags an attached shader for deletion, so the program keeps both until it is deleted
    // itself.
    DeleteShader(v);
    DeleteShader(f);
    int ok = 0;
    GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        GetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shader link failed: ") + log;
        DeleteProgram(p);
        return 0;
    }
    storeProgram(key, p);
    return p;
}

}  // namespace engine::gl
