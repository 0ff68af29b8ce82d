// Stand-in until the renderer's real texture cache is wired into the application: there is no
// cache to load packs into, so queued texture-pack actions change the context's sets only. The
// wiring replaces this with a zarnui::renderer::TextureCacheTarget over the application's
// cache (Prism::TextureCache with Prism::ReplacementPackSource).
#include "zarnui/prism_context.hpp"

namespace zarnui::renderer {

std::unique_ptr<TexturePackTarget> make_texture_pack_target(Prism::Application&) { return nullptr; }

} // namespace zarnui::renderer
