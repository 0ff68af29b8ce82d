// The texture-pack actions load into the application's texture cache.
#include "prism/application.hpp"
#include "textures/replacement_map.hpp"
#include "textures/texture_cache.hpp"
#include "zarnui/prism_context.hpp"

namespace zarnui::renderer {

std::unique_ptr<TexturePackTarget> make_texture_pack_target(Prism::Application& app) {
    if (app.textureCache == nullptr) return nullptr;
    return std::make_unique<TextureCacheTarget<Prism::TextureCache, Prism::ReplacementPackSource>>(*app.textureCache);
}

} // namespace zarnui::renderer
