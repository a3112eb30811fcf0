// The portable kernel set: plain C++ at the build's baseline instruction set.
#define KERNEL_NS portable
#include "render/kernels_impl.h"

namespace moor::detail {

const Kernels& portableKernels() {
    static const Kernels k = {portable::blendU8,
                              portable::blendF,
                              portable::fillRow,
                              portable::sampleNearest,
                              portable::sampleBilinear,
                              nullptr,
                              nullptr};
    return k;
}

}  // namespace moor::detail
