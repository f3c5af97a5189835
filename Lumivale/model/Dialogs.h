#pragma once

#include "model/Alert.h"

#include <QString>
#include <optional>

namespace lumivale {

// The modal panels and alerts the model asks for. The app shows real ones; this base answers every
// question with a cancel, which is what a program without a window must do. UI thread only.
class Dialogs {
public:
    // An open panel that chooses one folder (files cannot be chosen).
    struct FolderPanel {
        QString prompt;    // the button's title
        QString message;
        QString directory; // where it starts; empty for the panel's own choice
    };
    // An alert that asks for one line of text, with a cancel and an accept button.
    struct TextQuestion {
        QString title;
        QString message; // empty for none
        QString placeholder;
        QString text;    // what the field starts with
        QString acceptButton;
        QString cancelButton;

        bool operator==(const TextQuestion&) const = default;
    };

    virtual ~Dialogs() = default;

    // The chosen folder's path, or none when the panel was cancelled.
    virtual std::optional<QString> chooseFolder(const FolderPanel& panel);
    // The index in alert.buttons of the button chosen; -1 when the alert was dismissed otherwise.
    virtual int showAlert(const Alert& alert);
    // The text as typed when the accept button was chosen; none when the question was cancelled.
    virtual std::optional<QString> askText(const TextQuestion& question);
};

} // namespace lumivale
