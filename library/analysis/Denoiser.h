#pragma once

#include "analysis/NeuralNetwork.h"

namespace lumivale {

// Holds the loaded denoise network; nothing in the app makes one (the denoiser keeps its own).
class Denoiser {
public:
    explicit Denoiser(std::shared_ptr<NeuralNetwork> model) : model(std::move(model)) {}

    const std::shared_ptr<NeuralNetwork> model;
};

} // namespace lumivale
