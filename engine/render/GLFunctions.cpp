#include "engine/render/GLFunctions.h"

namespace engine::gl {

#define VELIMO_GL_DEFINE(type, name, symbol) type name = nullptr;
VELIMO_GL_FUNCTIONS(VELIMO_GL_DEFINE)
#undef VELIMO_GL_DEFINE

const char* load(void* (*getProc)(const char*)) {
#define VELIMO_GL_LOAD(type, name, symbol)           \
    name = reinterpret_cast<type>(getProc(#symbol)); \
    if (!name) return #symbol;
    VELIMO_GL_FUNCTIONS(VELIMO_GL_LOAD)
#undef VELIMO_GL_LOAD
    return nullptr;
}

}  // namespace engine::gl
