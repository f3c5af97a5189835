#pragma once

namespace lumivale::RenderServices {

// Gives the renderer what it finds through its seams: VisionMaskDetector as the default AI mask detector
// and DenoisedCache as the denoised-image lookup; and gives folder relocation DenoisedCache's renaming of
// moved photos' entries. Called once by each program that starts (the app, the test and benchmark
// programs that render or relocate); safe to call again.
void install();

} // namespace lumivale::RenderServices
