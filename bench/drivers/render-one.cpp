// Benchmark driver: renders one photo at full size with one recipe (the default one unless a recipe
// JSON file is given) and writes it as a JPEG at quality 0.9, as an export does.
//   render-one <photo> <output.jpg> [recipe.json]
#include "recipe/EditRecipe.h"
#include "recipe/RecipeJSONError.h"
#include "render/PhotoSource.h"
#include "render/Renderer.h"
#include "render/Thumbnailer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

using namespace lumivale;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() < 3 || args.size() > 4) {
        err << "usage: render-one <photo> <output.jpg> [recipe.json]\n";
        return 2;
    }
    EditRecipe recipe;
    if (args.size() == 4) {
        QFile file(args[3]);
        if (!file.open(QIODevice::ReadOnly)) {
            err << "cannot read the recipe " << args[3] << "\n";
            return 1;
        }
        try {
            recipe = EditRecipe::fromJSON(file.readAll());
        } catch (const RecipeJSONError& error) {
            err << "the recipe " << args[3] << " cannot be read: " << error.what() << "\n";
            return 1;
        }
    }
    const auto source = PhotoSource::open(args[1]);
    if (!source) {
        err << "cannot open " << args[1] << "\n";
        return 1;
    }
    const auto image = Renderer::render(*source, recipe, GeometryMode::final, std::nullopt, 1.0);
    if (!image) {
        err << "nothing could be decoded from " << args[1] << "\n";
        return 1;
    }
    if (!Thumbnailer::writeJPEG(*image, args[2], 0.9)) {
        err << "cannot write " << args[2] << "\n";
        return 1;
    }
    return 0;
}
