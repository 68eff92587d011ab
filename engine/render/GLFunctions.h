/*
 * Declares the renderer's GL function pointers from a single macro list, plus the two functions
 * that fill them and build programs with them. A list entry holds a pointer type, the C++ name and
 * the GL symbol. This header expands the list into extern declarations, and GLFunctions.cpp
 * expands it again into definitions and once more into lookups, so one new entry adds all three.
 * The pointers start out null, so load has to succeed, with a GL context current, before
 * buildProgram or a direct call through a pointer. List order is also lookup order, which decides
 * the missing name that load reports.
 */
#pragma once

#include <GL/glcorearb.h>

#include <string>

namespace engine::gl {

// Compiles and links a vertex and fragment shader pair (each prefixed with
// `header`); 0 with the driver's message in `error` on failure.
unsigned buildProgram(const std::string& header, const char* vertex, const char* fragment,
                      std::string& error);

// The OpenGL 3.3 core entry points the renderer uses, loaded at run time
// from the context (desktop GL and GLES 3 alike).
#define VELIMO_GL_FUNCTIONS(X)                                                                 \
    X(PFNGLGETSTRINGPROC, GetString, glGetString)                                              \
    X(PFNGLGETERRORPROC, GetError, glGetError)                                                 \
    X(PFNGLVIEWPORTPROC, Viewport, glViewport)                                                 \
    X(PFNGLSCISSORPROC, Scissor, glScissor)                                                    \
    X(PFNGLCLEARCOLORPROC, ClearColor, glClearColor)                                           \
    X(PFNGLCLEARPROC, Clear, glClear)                                                          \
    X(PFNGLENABLEPROC, Enable, glEnable)                                                       \
    X(PFNGLDISABLEPROC, Disable, glDisable)                                                    \
    X(PFNGLDEPTHFUNCPROC, DepthFunc, glDepthFunc)                                              \
    X(PFNGLDEPTHMASKPROC, DepthMask, glDepthMask)                                              \
    X(PFNGLBLENDFUNCPROC, BlendFunc, glBlendFunc)                                              \
    X(PFNGLCULLFACEPROC, CullFace, glCullFace)                                                 \
    X(PFNGLFRONTFACEPROC, FrontFace, glFrontFace)                                              \
    X(PFNGLREADPIXELSPROC, ReadPixels, glReadPixels)                                           \
    X(PFNGLPIXELSTOREIPROC, PixelStorei, glPixelStorei)                                        \
    X(PFNGLCREATESHADERPROC, CreateShader, glCreateShader)                                     \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, glShaderSource)                                     \
    X(PFNGLCOMPILESHADERPROC, CompileShader, glCompileShader)                                  \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, glGetShaderiv)                                        \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, glGetShaderInfoLog)                         \
    X(PFNGLDELETESHADERPROC, DeleteShader, glDeleteShader)                                     \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, glCreateProgram)                                  \
    X(PFNGLATTACHSHADERPROC, AttachShader, glAttachShader)                                     \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, glBindAttribLocation)                   \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, glLinkProgram)                                        \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, glGetProgramiv)                                     \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, glGetProgramInfoLog)                      \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, glDeleteProgram)                                  \
    X(PFNGLUSEPROGRAMPROC, UseProgram, glUseProgram)                                           \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, glGetUniformLocation)                   \
    X(PFNGLUNIFORM1IPROC, Uniform1i, glUniform1i)                                              \
    X(PFNGLUNIFORM1FPROC, Uniform1f, glUniform1f)                                              \
    X(PFNGLUNIFORM2FPROC, Uniform2f, glUniform2f)                                              \
    X(PFNGLUNIFORM3FPROC, Uniform3f, glUniform3f)                                              \
    X(PFNGLUNIFORM4FPROC, Uniform4f, glUniform4f)                                              \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, glUniformMatrix4fv)                         \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, glGenVertexArrays)                            \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, glBindVertexArray)                            \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, glDeleteVertexArrays)                   \
    X(PFNGLGENBUFFERSPROC, GenBuffers, glGenBuffers)                                           \
    X(PFNGLBINDBUFFERPROC, BindBuffer, glBindBuffer)                                           \
    X(PFNGLBUFFERDATAPROC, BufferData, glBufferData)                                           \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData, glBufferSubData)                                  \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, glDeleteBuffers)                                  \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, glEnableVertexAttribArray)    \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray, glDisableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, glVertexAttribPointer)                \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor, glVertexAttribDivisor)                \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer, glVertexAttribIPointer)             \
    X(PFNGLDRAWARRAYSPROC, DrawArrays, glDrawArrays)                                           \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced, glDrawElementsInstanced)          \
    X(PFNGLGENTEXTURESPROC, GenTextures, glGenTextures)                                        \
    X(PFNGLBINDTEXTUREPROC, BindTexture, glBindTexture)                                        \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D, glTexImage2D)                                           \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D, glTexSubImage2D)                                  \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri, glTexParameteri)                                  \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap, glGenerateMipmap)                               \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, glActiveTexture)                                  \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures, glDeleteTextures)                               \
    X(PFNGLREADBUFFERPROC, ReadBuffer, glReadBuffer)

// Turns one list entry into a declaration: X(PFNGLCLEARPROC, Clear, glClear) becomes extern
// PFNGLCLEARPROC Clear, so gl::Clear(mask) reads like a function call but goes through a pointer
// variable. The C++ names drop the gl prefix and sit in this namespace, which keeps them apart
// from the real GL symbols. The symbol argument is not used in this expansion, but the macro must
// still accept it because the list passes three arguments to whatever X it is given. The semicolon
// is part of the macro, since the list puts nothing between its entries.
#define VELIMO_GL_DECLARE(type, name, symbol) extern type name;
// Expanding the same list here and in GLFunctions.cpp keeps declarations and definitions from
// drifting apart in name or type. The pointers are plain globals shared by the whole process, so a
// second load overwrites them for everyone. An entry in the list is mandatory: if the resolver
// returns null for it, load stops there and the GLRenderer constructor gives up with ok() false. A
// function that some supported contexts lack therefore does not belong in the list.
// VELIMO_GL_FUNCTIONS stays defined after this header because the source file needs it, while the
// helper macro is dropped at once.
VELIMO_GL_FUNCTIONS(VELIMO_GL_DECLARE)
#undef VELIMO_GL_DECLARE

// Loads every entry point through `getProc` (SDL_GL_GetProcAddress).
// Returns the name of the first one missing, or null when all were found.
const char* load(void* (*getProc)(const char*));

}  // namespace engine::gl
