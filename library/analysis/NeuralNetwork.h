#pragma once

#include "analysis/FeatureProvider.h"
#include "analysis/OnnxModelInfo.h"

#include <memory>
#include <mutex>
#include <stdexcept>

namespace lumivale {

// A network could not be loaded or run; what() says why, for a developer.
class NeuralNetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A network from an ONNX file, run on the CPU by OpenCV's DNN module. Calls are serialised: OpenCV's net
// is not safe for use from two threads, so a job that wants parallel photos loads one network each.
class NeuralNetwork {
public:
    // Throws NeuralNetworkError when the file cannot be read, is not a model OpenCV accepts, or declares
    // no input or output.
    static std::shared_ptr<NeuralNetwork> load(const QString& path);
    ~NeuralNetwork();

    const OnnxModelInfo& info() const { return info_; }

    // Runs the network on the input's values under the declared input names (each an array of 32-bit
    // floats, of the declared shape where it is fixed) and returns every declared output as an array,
    // typed as the model declares it. Throws
    // NeuralNetworkError for a missing or unusable input and for any failure inside OpenCV. Any thread.
    std::shared_ptr<FeatureProvider> prediction(const FeatureProvider& input);

private:
    struct Net; // OpenCV's net, kept out of this header
    NeuralNetwork();
    OnnxModelInfo info_;
    std::mutex lock_; // guards net_
    std::unique_ptr<Net> net_;
};

} // namespace lumivale
