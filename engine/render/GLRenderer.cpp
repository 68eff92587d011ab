/*
 * Draws a RenderFrame with OpenGL: an optional sky, opaque commands, blended commands and then the
 * UI. The constructor loads the entry points and builds three programs, and submit does nothing
 * unless that worked. Meshes, textures and bone palettes are uploaded on first use and kept in
 * maps by id, with weak references that let sweep free those whose source is gone. Instances for
 * the whole frame go into one buffer, and each draw points its attributes at its own range. GL
 * state carries over from step to step, so the order inside submit and drawList matters.
 */
#include "engine/render/GLRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <glm/gtc/type_ptr.hpp>

#include "engine/core/Log.h"
#include "engine/render/GLFunctions.h"

namespace engine {

namespace {

// One source serves both scene programs; SKINNED adds the bone matrix, applied before the instance
// matrix. Bone 300 is read from texel x = (300 % 256) * 4 = 176 in row 1, which must match the
// layout bonePalette uploads. The normal is divided by the squared axis lengths first: with a
// scale of 2 on x, 1 / 4 * 2 gives the 1 / 2 an inverse-transpose would. This needs perpendicular
// axes, and the 1e-8 floor avoids dividing by zero. vWorld is taken before the bend, while vDist
// and the final position include it.
const char* kSceneVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 iM0;
layout(location = 5) in vec4 iM1;
layout(location = 6) in vec4 iM2;
layout(location = 7) in vec4 iM3;
layout(location = 8) in vec4 iColor;
#ifdef SKINNED
// The bone palette: a row of the texture holds 256 matrices, four texels each.
layout(location = 9) in uint aBone;
uniform highp sampler2D uBones;
#endif
uniform mat4 uViewProj;
uniform mat4 uView;
uniform vec3 uPivot;
uniform vec2 uBend;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out vec3 vWorld;
out float vDist;
void main() {
    mat4 M = mat4(iM0, iM1, iM2, iM3);
#ifdef SKINNED
    ivec2 at = ivec2(int(aBone % 256u) * 4, int(aBone / 256u));
    M = M * mat4(texelFetch(uBones, at, 0), texelFetch(uBones, at + ivec2(1, 0), 0),
                 texelFetch(uBones, at + ivec2(2, 0), 0), texelFetch(uBones, at + ivec2(3, 0), 0));
#endif
    vec4 w = M * vec4(aPos, 1.0);
    vWorld = w.xyz;
    // Curve the world ahead of the pivot: down and sideways with the square of the distance.
    float d = max(w.z - uPivot.z, 0.0);
    w.x += uBend.x * d * d;
    w.y -= uBend.y * d * d;
    // Inverse-transpose of a rotation-and-scale matrix without the inverse.
    vec3 s2 = vec3(dot(M[0].xyz, M[0].xyz), dot(M[1].xyz, M[1].xyz), dot(M[2].xyz, M[2].xyz));
    vNormal = mat3(M) * (aNormal / max(s2, vec3(1e-8)));
    vUV = aUV;
    vColor = aColor * iColor;
    vDist = length((uView * w).xyz);
    gl_Position = uViewProj * w;
}
)";

// Ambient light depends on the normal's height: facing up gives 0.75 + 0.35 = 1.10 times uAmbient,
// facing down 0.75. A uSpecular of 0 skips both highlight and rim. Unlit materials bypass lighting
// and emission but still get fog. uFog holds start, end and an on switch: with start 10 and end
// 50, a distance of 30 gives f = 20 / 40 = 0.5, an even mix of surface and fog. Alpha comes from
// the vertex, instance and texture colors and is not changed by lighting or fog.
const char* kSceneFragment = R"(
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in vec3 vWorld;
in float vDist;
uniform vec3 uCamPos;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec4 uFogColor;
uniform vec3 uFog;
uniform sampler2D uTex;
uniform int uHasTex;
uniform vec2 uTexScale;
uniform vec2 uTexOffset;
uniform int uUnlit;
uniform float uSpecular;
uniform float uShininess;
uniform float uEmission;
out vec4 fragColor;
void main() {
    vec4 base = vColor;
    if (uHasTex == 1) base *= texture(uTex, vUV * uTexScale + uTexOffset);
    vec3 col = base.rgb;
    if (uUnlit == 0) {
        vec3 n = normalize(vNormal);
        // Half-wrapped diffuse: faces turned from the sun are not flat black.
        float ndl = max(dot(n, uToLight), 0.0);
        float sky = 0.5 + 0.5 * n.y;
        col = base.rgb * (uAmbient * (0.75 + 0.35 * sky) + uLightColor * ndl);
        if (uSpecular > 0.0) {
            vec3 v = normalize(uCamPos - vWorld);
            vec3 h = normalize(uToLight + v);
            float highlight = pow(max(dot(n, h), 0.0), uShininess);
            float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0);
            // The rim mirrors the sky: full by day, fading with the light at night.
            float skyLight = clamp(max(uLightColor.r, max(uLightColor.g, uLightColor.b)) +
                                   max(uAmbient.r, max(uAmbient.g, uAmbient.b)), 0.0, 1.0);
            col += (uLightColor * highlight + base.rgb * rim * 0.6 * skyLight) * uSpecular;
        }
        col += base.rgb * uEmission;
    }
    if (uFog.z > 0.5) {
        float f = clamp((uFog.y - vDist) / (uFog.y - uFog.x), 0.0, 1.0);
        col = mix(uFogColor.rgb, col, f);
    }
    fragColor = vec4(col, base.a);
}
)";

// Builds one oversized triangle from gl_VertexID alone: (-1,-1), (3,-1) and (-1,3) cover the whole
// screen after clipping, so no vertex buffer is needed.
const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Each pixel is unprojected to the far plane and the camera position subtracted to get a view
// direction, whose height blends horizon into top color. The three noise weights, 0.6 + 0.3 + 0.1,
// add up to 1, so the cloud threshold works on a 0 to 1 range. Adding 0.25 to dir.y keeps the dome
// coordinates bounded near the horizon, where the clouds also fade out. The alpha of uTop scales
// cloud strength; 0 gives a clear sky.
const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec4 uTop;
uniform vec4 uHorizon;
uniform float uRotation;
out vec4 fragColor;
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCamPos);
    float t = smoothstep(-0.02, 0.55, dir.y);
    vec3 col = mix(uHorizon.rgb, uTop.rgb, t);
    // Soft clouds on a dome, turned by the sky's rotation.
    if (dir.y > 0.02) {
        float a = radians(uRotation);
        vec2 q = vec2(dir.x * cos(a) - dir.z * sin(a), dir.x * sin(a) + dir.z * cos(a)) / (dir.y + 0.25);
        float c = noise(q * 2.2) * 0.6 + noise(q * 5.1) * 0.3 + noise(q * 11.0) * 0.1;
        c = smoothstep(0.55, 0.8, c) * smoothstep(0.02, 0.25, dir.y);
        col = mix(col, vec3(1.0), c * 0.75 * uTop.a);
    }
    fragColor = vec4(col, 1.0);
}
)";

}  // namespace

// Each early return leaves ok_ false and error_ filled, and submit and readPixels then refuse to
// work. Programs built before a failure are still released by the destructor.
GLRenderer::GLRenderer(void* (*getProc)(const char*)) {
    if (const char* missing = gl::load(getProc)) {
        error_ = std::string("OpenGL entry point missing: ") + missing;
        return;
    }
    const char* version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
    const char* vendor = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER));
    description_ = std::string(vendor ? vendor : "?") + ", " + (version ? version : "?");
    // GLES contexts put this text in their version string. The flag picks the shader header, so it
    // must be set before buildPrograms.
    gles_ = version && std::strstr(version, "OpenGL ES") != nullptr;
    if (!buildPrograms()) return;
    // The core profile refuses to draw without a vertex array bound, so the sky gets an empty one
    // although it reads no attributes.
    gl::GenVertexArrays(1, &skyVao_);
    gl::GenBuffers(1, &instanceVbo_);
    ok_ = true;
}

// Needs the context still current, because it deletes GL objects. The painter goes first, while
// the renderer's own objects still exist.
GLRenderer::~GLRenderer() {
    ui_.reset();
    // If loading stopped before this pointer was filled, no GL object was created and there is
    // nothing to free.
    if (!gl::DeleteBuffers) return;
    for (auto& [id, m] : meshes_) {
        gl::DeleteVertexArrays(1, &m.vao);
        gl::DeleteBuffers(1, &m.vbo);
        gl::DeleteBuffers(1, &m.ebo);
        if (m.bones) gl::DeleteBuffers(1, &m.bones);
    }
    for (auto& [id, t] : textures_) gl::DeleteTextures(1, &t.id);
    if (instanceVbo_) gl::DeleteBuffers(1, &instanceVbo_);
    if (skyVao_) gl::DeleteVertexArrays(1, &skyVao_);
    for (auto& [id, p] : palettes_) gl::DeleteTextures(1, &p.id);
    if (sceneProgram_) gl::DeleteProgram(sceneProgram_);
    if (skinnedProgram_) gl::DeleteProgram(skinnedProgram_);
    if (skyProgram_) gl::DeleteProgram(skyProgram_);
}

void GLRenderer::setUiPainter(std::unique_ptr<UiPainter> painter) {
    ui_ = std::move(painter);
}

bool GLRenderer::buildPrograms() {
    // GLSL wants #version ahead of everything else, so the shader strings carry none and the
    // header is put in front of them. GLES fragment shaders also have no default float precision,
    // hence the extra line.
    const std::string header =
        gles_ ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    sceneProgram_ = gl::buildProgram(header, kSceneVertex, kSceneFragment, error_);
    if (!sceneProgram_) return false;
    // The define follows the #version line and switches on the bone attribute and palette lookup
    // in the shared vertex source.
    skinnedProgram_ =
        gl::buildProgram(header + "#define SKINNED 1\n", kSceneVertex, kSceneFragment, error_);
    if (!skinnedProgram_) return false;
    skyProgram_ = gl::buildProgram(header, kSkyVertex, kSkyFragment, error_);
    if (!skyProgram_) return false;
    // Locations can differ between the two programs even for the same names, so each is queried
    // separately. The list must stay in the field order of SceneUniforms. A name that is not
    // active gives -1, which GL ignores when it is set.
    const auto uniforms = [](unsigned program) {
        const auto u = [&](const char* n) { return gl::GetUniformLocation(program, n); };
        return SceneUniforms{u("uViewProj"),  u("uView"),      u("uPivot"),      u("uBend"),
                             u("uCamPos"),    u("uToLight"),   u("uLightColor"), u("uAmbient"),
                             u("uFogColor"),  u("uFog"),       u("uTex"),        u("uHasTex"),
                             u("uTexScale"),  u("uTexOffset"), u("uUnlit"),      u("uSpecular"),
                             u("uShininess"), u("uEmission"),  u("uBones")};
    };
    su_ = uniforms(sceneProgram_);
    sku_ = uniforms(skinnedProgram_);
    const auto k = [&](const char* n) { return gl::GetUniformLocation(skyProgram_, n); };
    ku_ = {k("uInvViewProj"), k("uCamPos"),   k("uTop"),
           k("uHorizon"),     k("uRotation"), k("uFogColor")};
    return true;
}

// Returns the GPU copy of a mesh, creating or refreshing it when needed, and leaves other array
// and buffer bindings behind when it uploads. The reference stays valid until the entry is erased,
// since unordered_map does not move its elements; sweep runs before drawing starts in submit.
GLRenderer::GpuMesh& GLRenderer::mesh(const std::shared_ptr<const Mesh>& m) {
    GpuMesh& g = meshes_[m->id()];
    // The vao test matters for a fresh entry, whose version of 0 could equal the mesh's own.
    if (g.vao && g.version == m->version()) return g;
    if (!g.vao) {
        gl::GenVertexArrays(1, &g.vao);
        gl::GenBuffers(1, &g.vbo);
        gl::GenBuffers(1, &g.ebo);
        gl::BindVertexArray(g.vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
        const auto attr = [](unsigned i, int n, size_t offset) {
            gl::EnableVertexAttribArray(i);
            gl::VertexAttribPointer(i, n, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                    reinterpret_cast<const void*>(offset));
        };
        attr(0, 3, offsetof(Vertex, position));
        attr(1, 3, offsetof(Vertex, normal));
        attr(2, 2, offsetof(Vertex, uv));
        attr(3, 4, offsetof(Vertex, color));
        // Attributes 4 to 7 are the matrix columns and 8 the color, advancing once per instance.
        // Their pointers are left to drawList, because they depend on the command's first
        // instance.
        for (unsigned i = 4; i <= 8; ++i) {
            gl::EnableVertexAttribArray(i);
            gl::VertexAttribDivisor(i, 1);
        }
        // The element buffer binding is stored in the vertex array, so binding the array later
        // brings it back. The GL_ARRAY_BUFFER binding is not, which is why the refresh branch
        // binds the vbo itself.
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    } else {
        gl::BindVertexArray(g.vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
    }
    if (!m->boneIndices.empty()) {
        if (!g.bones) {
            gl::GenBuffers(1, &g.bones);
            gl::BindBuffer(GL_ARRAY_BUFFER, g.bones);
            gl::EnableVertexAttribArray(9);
            gl::VertexAttribIPointer(9, 1, GL_UNSIGNED_INT, sizeof(uint32_t), nullptr);
        }
        gl::BindBuffer(GL_ARRAY_BUFFER, g.bones);
        gl::BufferData(GL_ARRAY_BUFFER,
                       static_cast<GLsizeiptr>(m->boneIndices.size() * sizeof(uint32_t)),
                       m->boneIndices.data(), GL_STATIC_DRAW);
        // The vertex upload below writes to whatever is bound here, so without this rebind it
        // would overwrite the bone indices.
        gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
    }
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->vertices.size() * sizeof(Vertex)),
                   m->vertices.data(), GL_STATIC_DRAW);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(m->indices.size() * sizeof(uint32_t)), m->indices.data(),
                   GL_STATIC_DRAW);
    g.indexCount = static_cast<int>(m->indices.size());
    g.version = m->version();
    // A weak reference, so the cache does not keep the mesh alive and sweep can tell when it is
    // gone.
    g.source = m;
    return g;
}

// Uploads once per texture id and has no version check, so pixels changed later under the same id
// do not reach the GPU. An upload binds the texture on the active unit, but a cached hit binds
// nothing; callers bind the returned name themselves.
unsigned GLRenderer::texture(const std::shared_ptr<const Texture>& t) {
    GpuTexture& g = textures_[t->id()];
    if (g.id) return g.id;
    gl::GenTextures(1, &g.id);
    gl::BindTexture(GL_TEXTURE_2D, g.id);
    // Rows in rgba are tightly packed. Pixel store state is global, so bonePalette sets its own
    // value too.
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   t->rgba.data());
    gl::GenerateMipmap(GL_TEXTURE_2D);
    const int wrap = t->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // Without smoothing, the minification filter reads the base level and ignores the mipmaps.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      t->smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->smooth ? GL_LINEAR : GL_NEAREST);
    g.source = t;
    return g.id;
}

// Deleting here is the normal way GPU copies go away before shutdown. Each loop takes the iterator
// that erase returns, as the erased one is no longer valid.
void GLRenderer::sweep() {
    // Meshes and textures nobody holds any more (removed blocks, rebuilt batches).
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.source.expired()) {
            gl::DeleteVertexArrays(1, &it->second.vao);
            gl::DeleteBuffers(1, &it->second.vbo);
            gl::DeleteBuffers(1, &it->second.ebo);
            if (it->second.bones) gl::DeleteBuffers(1, &it->second.bones);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    // Generic over the map type, since palettes and textures have different entry structs but both
    // carry id and source.
    const auto sweepTextures = [](auto& textures) {
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.source.expired()) {
                gl::DeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
    };
    sweepTextures(palettes_);
    sweepTextures(textures_);
}

// Runs right after the clear, so the scene simply paints over it. Culling stays off on return;
// submit turns it back on before the opaque pass.
void GLRenderer::drawSky(const RenderFrame& f) {
    gl::UseProgram(skyProgram_);
    const glm::mat4 inv = glm::inverse(f.projection * f.view);
    gl::UniformMatrix4fv(ku_.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
    gl::Uniform3f(ku_.camPos, f.cameraPosition.x, f.cameraPosition.y, f.cameraPosition.z);
    gl::Uniform4f(ku_.top, f.skyTop.r, f.skyTop.g, f.skyTop.b, f.skyTop.a);
    gl::Uniform4f(ku_.horizon, f.skyHorizon.r, f.skyHorizon.g, f.skyHorizon.b, f.skyHorizon.a);
    gl::Uniform1f(ku_.rotation, f.skyRotation);
    // The sky must leave the cleared depth alone, or its triangle could hide the scene drawn next.
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_CULL_FACE);
    gl::BindVertexArray(skyVao_);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthMask(GL_TRUE);
}

// Packs the matrices into a float texture, 256 to a row, and uploads again only when the version
// changes. It binds on the active unit, so drawList selects unit 1 first to leave the material's
// texture on unit 0 untouched.
unsigned GLRenderer::bonePalette(const std::shared_ptr<const BonePalette>& p) {
    GpuPalette& g = palettes_[p->id()];
    if (g.id && g.version == p->version) return g.id;
    constexpr int kBonesPerRow = 256;  // four texels a matrix: 1024 wide, well inside GLES3's 2048
    const int n = static_cast<int>(p->matrices.size());
    // Rounds up: 300 matrices give (300 + 255) / 256 = 2 rows. An empty palette still gets one
    // row, so the texture has storage.
    const int rows = std::max(1, (n + kBonesPerRow - 1) / kBonesPerRow);
    if (!g.id) {
        gl::GenTextures(1, &g.id);
        gl::BindTexture(GL_TEXTURE_2D, g.id);
        // Float textures filter on no GLES3 device; texelFetch needs none anyway.
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        g.source = p;
    } else {
        gl::BindTexture(GL_TEXTURE_2D, g.id);
    }
    // Storage grows but never shrinks; a smaller palette reuses the larger texture and leaves old
    // rows below its own.
    if (rows > g.rows) {
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kBonesPerRow * 4, rows, 0, GL_RGBA, GL_FLOAT,
                       nullptr);
        g.rows = rows;
    }
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Full rows and the remainder go up separately, because one rectangle would read past the end
    // of the data. For 300 matrices, full is 1 and rest is 44: the second upload is 176 texels
    // wide in row 1 and starts 1 * 256 * 16 = 4096 floats in.
    const int full = n / kBonesPerRow, rest = n % kBonesPerRow;
    const float* data = reinterpret_cast<const float*>(p->matrices.data());
    if (full > 0)
        gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kBonesPerRow * 4, full, GL_RGBA, GL_FLOAT, data);
    if (rest > 0)
        gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, full, rest * 4, 1, GL_RGBA, GL_FLOAT,
                          data + static_cast<size_t>(full) * kBonesPerRow * 16);
    g.version = p->version;
    ++paletteUploads_;
    return g.id;
}

// Sets what stays the same for a whole frame. Uniforms go to the program in use, so the caller
// must have selected the one that u was queried from.
void GLRenderer::frameUniforms(const RenderFrame& f, const SceneUniforms& u) {
    const glm::mat4 vp = f.projection * f.view;
    gl::UniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(vp));
    gl::UniformMatrix4fv(u.view, 1, GL_FALSE, glm::value_ptr(f.view));
    gl::Uniform3f(u.pivot, f.bendPivot.x, f.bendPivot.y, f.bendPivot.z);
    gl::Uniform2f(u.bend, f.bend.x, f.bend.y);
    gl::Uniform3f(u.camPos, f.cameraPosition.x, f.cameraPosition.y, f.cameraPosition.z);
    gl::Uniform3f(u.toLight, f.toLight.x, f.toLight.y, f.toLight.z);
    gl::Uniform3f(u.lightColor, f.lightColor.x, f.lightColor.y, f.lightColor.z);
    gl::Uniform3f(u.ambient, f.ambient.x, f.ambient.y, f.ambient.z);
    gl::Uniform4f(u.fogColor, f.fogColor.r, f.fogColor.g, f.fogColor.b, 1.0f);
    // The third component is the fog switch, tested against 0.5 in the shader.
    gl::Uniform3f(u.fog, f.fogStart, f.fogEnd, f.fog ? 1.0f : 0.0f);
    gl::Uniform1i(u.tex, 0);
    // Only the skinned program declares uBones, so the plain one reports -1. Unit 1 matches the
    // one drawList binds palettes to.
    if (u.bones >= 0) gl::Uniform1i(u.bones, 1);
}

// Draws the commands in list order without sorting and returns the number of draw calls. Frame
// uniforms and the instance buffer must already be set up by submit.
int GLRenderer::drawList(const RenderFrame& f, const std::vector<DrawCommand>& list) {
    int calls = 0;
    const Material* last = nullptr;
    bool skinned = false;
    const SceneUniforms* su = &su_;
    gl::UseProgram(sceneProgram_);
    for (const DrawCommand& cmd : list) {
        if (!cmd.mesh || cmd.instanceCount == 0 || cmd.mesh->indices.empty()) continue;
        // Bone indices without a palette, or a palette without indices, fall back to the plain
        // program.
        const bool wantSkin = cmd.bones != nullptr && !cmd.mesh->boneIndices.empty();
        if (wantSkin != skinned) {
            skinned = wantSkin;
            su = skinned ? &sku_ : &su_;
            gl::UseProgram(skinned ? skinnedProgram_ : sceneProgram_);
            last = nullptr;  // the material's uniforms are the other program's
        }
        if (skinned) {
            gl::ActiveTexture(GL_TEXTURE1);
            gl::BindTexture(GL_TEXTURE_2D, bonePalette(cmd.bones));
        }
        const Material& mat = cmd.material ? *cmd.material : *Material::defaultMaterial();
        // Uniform values persist in a program, so a run of commands sharing a material sets them
        // once. The comparison is by address, and last starts out null in each pass.
        if (&mat != last) {
            last = &mat;
            if (mat.texture) {
                gl::ActiveTexture(GL_TEXTURE0);
                gl::BindTexture(GL_TEXTURE_2D, texture(mat.texture));
                gl::Uniform1i(su->hasTex, 1);
            } else {
                gl::Uniform1i(su->hasTex, 0);
            }
            gl::Uniform2f(su->texScale, mat.textureScale.x, mat.textureScale.y);
            gl::Uniform2f(su->texOffset, mat.textureOffset.x, mat.textureOffset.y);
            gl::Uniform1i(su->unlit, mat.unlit ? 1 : 0);
            gl::Uniform1f(su->specular, mat.specular);
            gl::Uniform1f(su->shininess, mat.shininess);
            gl::Uniform1f(su->emission, mat.emission);
        }
        // This may upload and change bindings, so the vertex array and instance buffer are bound
        // after it.
        GpuMesh& g = mesh(cmd.mesh);
        gl::BindVertexArray(g.vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        // GL 3.3 has no base-instance draw, so the attribute pointers are moved to the command's
        // first instance instead. The matrix is read as four vec4 columns from offset 0, so it has
        // to stay first in RenderInstance.
        const size_t base = static_cast<size_t>(cmd.firstInstance) * sizeof(RenderInstance);
        for (unsigned c = 0; c < 4; ++c)
            gl::VertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, sizeof(RenderInstance),
                                    reinterpret_cast<const void*>(base + c * sizeof(glm::vec4)));
        gl::VertexAttribPointer(
            8, 4, GL_FLOAT, GL_FALSE, sizeof(RenderInstance),
            reinterpret_cast<const void*>(base + offsetof(RenderInstance, color)));
        gl::DrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr,
                                  static_cast<GLsizei>(cmd.instanceCount));
        ++calls;
    }
    gl::ActiveTexture(GL_TEXTURE0);  // what binds textures next (the UI) expects unit 0
    (void)f;
    return calls;
}

// Draws one frame and returns the draw calls made, sky and UI included, or 0 when construction
// failed. It does not swap buffers.
int GLRenderer::submit(const RenderFrame& f) {
    if (!ok_) return 0;
    // The check runs on every 120th frame, so a dropped mesh or texture can hold GPU memory for up
    // to that long.
    if (++frames_ % 120 == 0) sweep();
    lastWidth_ = f.width;
    lastHeight_ = f.height;
    gl::Viewport(0, 0, f.width, f.height);
    // Clearing obeys both the scissor box and the depth mask, so both are reset before it.
    gl::Disable(GL_SCISSOR_TEST);
    gl::ClearColor(f.clearColor.r, f.clearColor.g, f.clearColor.b, 1.0f);
    gl::DepthMask(GL_TRUE);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    int calls = 0;
    if (f.drawSky) {
        drawSky(f);
        ++calls;
    }

    // Instances of the whole frame in one upload.
    gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const size_t bytes = f.instances.size() * sizeof(RenderInstance);
    // Growing at least doubles the store: with a capacity of 1000 bytes, a need of 1200 allocates
    // 2000, so a slowly growing scene does not force a new size each frame.
    if (bytes > instanceCapacity_) {
        instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr,
                       GL_STREAM_DRAW);
    } else {
        // Orphan the old store so the driver need not wait on last frame's draws.
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr,
                       GL_STREAM_DRAW);
    }
    if (bytes)
        gl::BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), f.instances.data());

    // Both programs get the frame values up front, because drawList may switch between them at any
    // command.
    gl::UseProgram(skinnedProgram_);
    frameUniforms(f, sku_);
    gl::UseProgram(sceneProgram_);
    frameUniforms(f, su_);

    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    // The world is left-handed, so front faces wind clockwise on screen.
    gl::Enable(GL_CULL_FACE);
    gl::CullFace(GL_BACK);
    gl::FrontFace(GL_CW);
    gl::Disable(GL_BLEND);
    calls += drawList(f, f.opaque);

    if (!f.transparent.empty()) {
        gl::Enable(GL_BLEND);
        gl::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Blended surfaces are still hidden by opaque ones through the depth test, but do not
        // write depth and so do not hide each other. The result then depends on the order of
        // f.transparent.
        gl::DepthMask(GL_FALSE);
        calls += drawList(f, f.transparent);
        // Depth writes come back on for whatever draws next.
        gl::DepthMask(GL_TRUE);
        gl::Disable(GL_BLEND);
    }
    gl::BindVertexArray(0);

    if (f.ui && ui_) {
        gl::Disable(GL_DEPTH_TEST);
        gl::Disable(GL_CULL_FACE);
        gl::Enable(GL_BLEND);
        gl::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The painter receives this renderer so it can fetch GL names through texture().
        calls += ui_->paint(*f.ui, f.width, f.height, *this);
        // Puts back the state the UI pass changed, and clears any scissor the painter left on.
        gl::Disable(GL_SCISSOR_TEST);
        gl::Disable(GL_BLEND);
        gl::Enable(GL_DEPTH_TEST);
        gl::BindVertexArray(0);
    }
    return calls;
}

// Reads back the size of the last submitted frame as top-down RGBA, and fails if nothing has been
// submitted yet. Call it before the buffers are swapped, since the back buffer's contents are
// undefined afterwards.
bool GLRenderer::readPixels(int& width, int& height, std::vector<uint8_t>& rgba) {
    if (!ok_ || lastWidth_ <= 0 || lastHeight_ <= 0) return false;
    width = lastWidth_;
    height = lastHeight_;
    rgba.resize(static_cast<size_t>(width) * height * 4);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!gles_) gl::ReadBuffer(GL_BACK);
    gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL gives the bottom row first; pictures start at the top.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in. With a height of 5, rows 0 and 4 and then 1 and 3 trade
    // places, and the middle row stays where it is.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = &rgba[y * row];
        uint8_t* b = &rgba[(height - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return gl::GetError() == GL_NO_ERROR;
}

}  // namespace engine
