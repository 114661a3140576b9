#include "raster/pixel_kernels.h"

void FillBasicBlendSlots(PixelKernelSlots&) {}
void SelectBasicBlendSlots(PixelKernelSlots&, const KernelSelection&) {}
