#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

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

private:
    QTimer poll_;
    QPointer<QMessageBox> last_;
};
