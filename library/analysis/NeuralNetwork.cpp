/*
 * Loads an ONNX model and runs it through OpenCV, with named arrays going in and coming out.
 * load() parses the file's bytes twice, once for the declared names, shapes and types and once for
 * the net itself. prediction() uses those declarations to check and bind each input, then to
 * request and label the outputs. OpenCV's exceptions leave both as NeuralNetworkError.
 */
#include "analysis/NeuralNetwork.h"

#include "analysis/DictionaryFeatureProvider.h"

#include <QFile>

#include <opencv2/dnn.hpp>

namespace lumivale {

namespace {

// 1 GiB, checked before the whole file is read into memory.
constexpr qint64 largestModel = 1ll << 30;

MultiArray::DataType dataType(int onnxType) {
    switch (onnxType) {
    case OnnxModelInfo::float32: return MultiArray::DataType::float32;
    case OnnxModelInfo::float16: return MultiArray::DataType::float16;
    case OnnxModelInfo::float64: return MultiArray::DataType::float64;
    case OnnxModelInfo::int32: return MultiArray::DataType::int32;
    default: return MultiArray::DataType::other;
    }
}

} // namespace

struct NeuralNetwork::Net {
    cv::dnn::Net net;
};

NeuralNetwork::NeuralNetwork() : net_(std::make_unique<Net>()) {}
// Defined here because unique_ptr can only delete Net where its full definition is known.
NeuralNetwork::~NeuralNetwork() = default;

std::shared_ptr<NeuralNetwork> NeuralNetwork::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw NeuralNetworkError("The model file " + path.toStdString() + " can't be read.");
    if (file.size() > largestModel) throw NeuralNetworkError("The model file is too large.");
    const QByteArray bytes = file.readAll();
    const auto info = OnnxModelInfo::parse(bytes);
    if (!info || info->inputs.empty() || info->outputs.empty())
        throw NeuralNetworkError("The model file is not an ONNX model with inputs and outputs.");

    // The constructor is private, so make_shared could not call it.
    std::shared_ptr<NeuralNetwork> network(new NeuralNetwork);
    network->info_ = *info;
    try {
        network->net_->net = cv::dnn::readNetFromONNX(bytes.constData(), std::size_t(bytes.size()));
        if (network->net_->net.empty()) throw NeuralNetworkError("OpenCV read an empty network.");
        network->net_->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        network->net_->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    } catch (const cv::Exception& e) {
        // Only OpenCV's exceptions are reworded; the NeuralNetworkError thrown inside the try
        // passes through unchanged.
        throw NeuralNetworkError(std::string("OpenCV can't read the model: ") + e.what());
    }
    return network;
}

std::shared_ptr<FeatureProvider> NeuralNetwork::prediction(const FeatureProvider& input) {
    // The arrays must outlive forward(): OpenCV reads the blobs in place.
    std::vector<std::shared_ptr<MultiArray>> held;
    // Held until the outputs are copied, since binding inputs and running the net both change its
    // state; another call in between could mix two inputs.
    std::lock_guard guard(lock_);
    try {
        for (const OnnxModelInfo::Value& declared : info_.inputs) {
            const auto value = input.featureValue(declared.name);
            // A plain number under the name, or a null array, is reported as missing too.
            const auto* array = value ? std::get_if<std::shared_ptr<MultiArray>>(&*value) : nullptr;
            if (!array || !*array) throw NeuralNetworkError("The input \"" + declared.name.toStdString() + "\" is missing.");
            const MultiArray& a = **array;
            // The blob below takes its extent from the shape alone, so the count has to match it
            // or OpenCV would read past the values.
            if (a.dataType != MultiArray::DataType::float32 || a.count() == 0 || a.count() != a.shapeCount() ||
                a.shape.size() > 8)
                throw NeuralNetworkError("The input \"" + declared.name.toStdString() + "\" is not a float32 array.");
            bool fits = declared.shape.empty() || declared.shape.size() == a.shape.size();
            // A declared dimension of 0 or less accepts any size: {0, 3, 64, 64} takes {2, 3, 64,
            // 64} but not {2, 1, 64, 64}. A declaration without dimensions accepts any shape.
            for (std::size_t d = 0; fits && d < declared.shape.size(); ++d)
                fits = declared.shape[d] <= 0 || declared.shape[d] == a.shape[d];
            if (!fits) throw NeuralNetworkError("The input \"" + declared.name.toStdString() + "\" has the wrong shape.");
            std::vector<int> dims(a.shape.begin(), a.shape.end());
            // Wraps the array's values without copying them; the cast is needed because this
            // cv::Mat constructor takes a non-const pointer.
            const cv::Mat blob(int(dims.size()), dims.data(), CV_32F, const_cast<float*>(a.values.data()));
            net_->net.setInput(blob, declared.name.toStdString());
            held.push_back(*array);
        }
        std::vector<cv::String> names;
        // Requested in declared order, so outputs[i] belongs to info_.outputs[i] in the loop
        // below.
        for (const OnnxModelInfo::Value& declared : info_.outputs) names.push_back(declared.name.toStdString());
        std::vector<cv::Mat> outputs;
        net_->net.forward(outputs, names);
        if (outputs.size() != names.size()) throw NeuralNetworkError("The network gave too few outputs.");

        auto result = std::make_shared<DictionaryFeatureProvider>();
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            // The values are copied as one run from a single pointer, which needs a matrix without
            // gaps between rows.
            cv::Mat out = outputs[i].isContinuous() ? outputs[i] : outputs[i].clone();
            if (out.depth() != CV_32F) out.convertTo(out, CV_32F);
            auto array = std::make_shared<MultiArray>();
            for (int d = 0; d < out.dims; ++d) array->shape.push_back(out.size[d]);
            // Records the declared type although the values are floats by now: an int32 output
            // keeps the int32 label.
            array->dataType = dataType(info_.outputs[i].elementType);
            const auto* p = out.ptr<float>();
            // total() counts elements, not channels, so the channel count is multiplied in.
            array->values.assign(p, p + out.total() * std::size_t(out.channels()));
            result->set(info_.outputs[i].name, array);
        }
        return result;
    } catch (const cv::Exception& e) {
        throw NeuralNetworkError(std::string("The network failed: ") + e.what());
    }
}

} // namespace lumivale
