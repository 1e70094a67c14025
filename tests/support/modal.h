// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

// Answers every modal message box that opens while it lives, as a technician
// pressing OK would, and remembers what each one said.
class ModalAnswerer : public QObject {
public:
    struct Box {
        QString text;
        QString title;
        QMessageBox::Icon icon;
    };

    ModalAnswerer() {
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == last_)
                return;
            last_ = box;
            seen.append({box->text(), box->windowTitle(), box->icon()});
            if (onOpen)
                onOpen();
            if (holdMs > 0)
                QTimer::singleShot(holdMs, box, [box] { box->accept(); });
            else
                box->accept();
        });
        poll_.start(10);
    }

    QStringList texts() const {
        QStringList out;
        for (const Box& b : seen)
            out << b.text;
        return out;
    }

    QList<Box> seen;
    // Called as a box is seen, while it is open.
    std::function<void()> onOpen;
    // How long a box stays open before OK is pressed; 0: at once.
    int holdMs = 0;

private:
    QTimer poll_;
    QPointer<QMessageBox> last_;
};
