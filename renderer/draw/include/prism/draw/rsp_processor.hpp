// The GPU half of the RSP's vertex work: once per workload it transforms, lights and fogs every
// new vertex into screen positions, texture coordinates and colours, then applies the display
// list's vertex modifications over the positions.
#pragma once

#include <memory>

#include "facet/render_interface.hpp"
#include "prism/descriptor_sets.hpp"
#include "prism/draw/draw_records.hpp"

namespace Prism {

struct DrawBuffers;
struct ProcessOutputs;
struct RenderWorker;
class ShaderLibrary;

class RSPProcessor {
public:
    struct Input {
        const DrawBuffers* drawBuffers = nullptr;
        ProcessOutputs* outputs = nullptr;
        float prevFrameWeight = 0.0f;
        float curFrameWeight = 1.0f;
    };

    explicit RSPProcessor(facet::RenderDevice* device);
    ~RSPProcessor();

    // Takes the vertices after those already written this frame and binds every buffer.
    void setup(const Input& input);
    void process(RenderWorker* worker, const ShaderLibrary* library, ProcessOutputs& outputs);

    RSPProcessCB processCB;
    RSPModifyCB modifyCB;
    std::unique_ptr<RSPProcessDescriptorSet> processDescriptorSet;
    std::unique_ptr<RSPModifyDescriptorSet> modifyDescriptorSet;
};

} // namespace Prism
