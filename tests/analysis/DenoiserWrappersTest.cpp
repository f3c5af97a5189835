/*
 * Checks the thin layer around an ONNX network: the wrappers for its input and output, the parser
 * for what a model declares, and loading and prediction. Data goes in as a feature provider with
 * an array named noisy and comes out as one with an array named clean. Failures take two forms:
 * the parser returns an empty result, while loading and prediction throw NeuralNetworkError.
 */
#include "analysis/Denoiser.h"
#include "analysis/DenoiserInput.h"
#include "analysis/DenoiserOutput.h"
#include "analysis/DictionaryFeatureProvider.h"
#include "analysis/OnnxModelInfo.h"
#include "support/OnnxTestModels.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

TEST(DenoiserWrappers, InputAnswersOnlyToItsExactName) {
    auto array = std::make_shared<MultiArray>(MultiArray::zeros({1, 3, 512, 512}));
    const DenoiserInput input(array);
    EXPECT_EQ(input.featureNames(), QSet<QString>{"noisy"});
    const auto value = input.featureValue("noisy");
    ASSERT_TRUE(value);
    // Compares the pointers: the wrapper hands on the very array it was given, not a copy.
    EXPECT_EQ(std::get<std::shared_ptr<MultiArray>>(*value), array);
    // Names are matched in full: another case, a trailing blank or an empty name finds nothing.
    for (const char* other : {"Noisy", "clean", "", "noisy "}) EXPECT_FALSE(input.featureValue(other)) << other;
}

TEST(DenoiserWrappers, OutputPassesTheProviderThrough) {
    auto provider = std::make_shared<DictionaryFeatureProvider>();
    auto clean = std::make_shared<MultiArray>(MultiArray::zeros({3}));
    provider->set("clean", clean);
    provider->set("score", 0.5);
    const DenoiserOutput output(provider);
    // The extra score shows that names and values come from the provider and are not limited to
    // clean.
    EXPECT_EQ(output.featureNames(), (QSet<QString>{"clean", "score"}));
    EXPECT_EQ(std::get<std::shared_ptr<MultiArray>>(*output.featureValue("clean")), clean);
    EXPECT_EQ(std::get<double>(*output.featureValue("score")), 0.5);
    EXPECT_FALSE(output.featureValue("noisy"));
}

TEST(DenoiserWrappers, HolderKeepsTheModel) {
    QTemporaryDir dir;
    auto model = NeuralNetwork::load(OnnxTestModels::write(OnnxTestModels::identity(), dir.path(), "m.onnx"));
    const Denoiser holder(model);
    EXPECT_EQ(holder.model, model);
}

TEST(NeuralNetwork, DeclaredNamesTypesAndShapesAreRead) {
    const auto info = OnnxModelInfo::parse(OnnxTestModels::halfFloatOutput());
    ASSERT_TRUE(info);
    ASSERT_EQ(info->inputs.size(), 1u); // the weights are not inputs
    EXPECT_EQ(info->inputs[0].name, "noisy");
    // The input is declared as float32 and the output as float16, so each type has to be read from
    // its own declaration.
    EXPECT_EQ(info->inputs[0].elementType, OnnxModelInfo::float32);
    EXPECT_EQ(info->inputs[0].shape, (std::vector<std::int64_t>{1, 3, 512, 512}));
    ASSERT_EQ(info->outputs.size(), 1u);
    EXPECT_EQ(info->outputs[0].elementType, OnnxModelInfo::float16);
}

TEST(NeuralNetwork, BrokenFilesAreRefusedWithoutHarm) {
    const QByteArray good = OnnxTestModels::identity();
    // Even a file that lacks just its last byte is refused, not read as far as it goes.
    for (int cut : {0, 1, 7, int(good.size() / 2), int(good.size() - 1)})
        EXPECT_FALSE(OnnxModelInfo::parse(good.left(cut))) << cut;
    // ONNX files are protobuf, where a set top bit means that a number continues, so a run of
    // these bytes never completes one.
    EXPECT_FALSE(OnnxModelInfo::parse(QByteArray(1000, '\xff')));

    QTemporaryDir dir;
    // An empty file, half a model and plain filler. Loading reports each of them, and the absent
    // file below, with the same exception type.
    const QByteArray bad[] = {QByteArray(), good.left(good.size() / 2), QByteArray(4096, 'x')};
    int n = 0;
    for (const QByteArray& bytes : bad)
        EXPECT_THROW(NeuralNetwork::load(OnnxTestModels::write(bytes, dir.path(), QString("b%1.onnx").arg(n++))), NeuralNetworkError);
    EXPECT_THROW(NeuralNetwork::load(dir.filePath("absent.onnx")), NeuralNetworkError);
}

TEST(NeuralNetwork, MissingOrWrongInputsAreErrors) {
    QTemporaryDir dir;
    auto model = NeuralNetwork::load(OnnxTestModels::write(OnnxTestModels::identity(), dir.path(), "m.onnx"));
    // Three ways to be wrong: no feature at all, a number where an array is expected, and an array
    // with four dimensions but the wrong size.
    EXPECT_THROW(model->prediction(DictionaryFeatureProvider()), NeuralNetworkError);
    DictionaryFeatureProvider number;
    number.set("noisy", 1.0);
    EXPECT_THROW(model->prediction(number), NeuralNetworkError);
    DictionaryFeatureProvider wrongSize;
    wrongSize.set("noisy", std::make_shared<MultiArray>(MultiArray::zeros({1, 3, 8, 8})));
    EXPECT_THROW(model->prediction(wrongSize), NeuralNetworkError);

    DictionaryFeatureProvider right;
    // Uses the same model as the failed calls above, so a refused input must leave it usable.
    auto input = std::make_shared<MultiArray>(MultiArray::zeros({1, 3, 512, 512}));
    // The model returns its input, so this one marked value must come back at the same index. 0.25
    // is exact in binary, which permits comparing for equality.
    input->values[5] = 0.25f;
    right.set("noisy", input);
    const auto out = model->prediction(right);
    const auto clean = std::get<std::shared_ptr<MultiArray>>(*out->featureValue("clean"));
    EXPECT_EQ(clean->shape, (std::vector<std::int64_t>{1, 3, 512, 512}));
    EXPECT_EQ(clean->values[5], 0.25f);
}
