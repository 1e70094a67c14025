// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter names of protocol/parameters.h against the window itself: each
// model has exactly the parameters whose fields the window enables for it, and
// each list offers exactly the entries a parameter's value is named by. So a
// profile or a command line can never name what the window cannot show.
#include "../support/controls.h"
#include "protocol/parameters.h"
#include "ui/bindings.h"
#include "ui/frmMain.h"

#include <QTest>

class TestParametersWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("QTM830_PORTS", ""); }
    void models_have_the_fields_the_window_enables();
};

void TestParametersWindow::models_have_the_fields_the_window_enables() {
    frmMain window;
    auto* models = Control<QComboBox>(&window, "MODEL_X");
    QCOMPARE(models->count(), protocol::kModelCount);
    for (int model = 0; model < protocol::kModelCount; ++model) {
        models->setCurrentIndex(model);
        QCOMPARE(models->currentText(), protocol::ModelName(model));
        QCOMPARE(Control<QCheckBox>(&window, "temp_High")->isEnabled(),
                 protocol::ModelHasField(model, protocol::Field::FineResolution));
        for (const protocol::Parameter& parameter : protocol::Parameters()) {
            const QString what = protocol::ModelName(model) + ' ' + parameter.name;
            auto* field = Control<QWidget>(&window, bindings::FieldWidget(parameter.field));
            // The window disables a field through its frame (RES1) or itself.
            QVERIFY2(field->isEnabledTo(&window) == protocol::ModelHas(parameter, model),
                     qPrintable(what));
            QCOMPARE(protocol::ModelHasField(model, parameter.field),
                     protocol::ModelHas(parameter, model));
            for (const protocol::Command* row :
                 {protocol::ReadRow(parameter), protocol::WriteRow(parameter)}) {
                if (row)
                    QVERIFY2(
                        Control<QWidget>(&window, bindings::ButtonOf(*row))->isEnabledTo(&window) ==
                            protocol::ModelHas(parameter, model),
                        qPrintable(what + ' ' + bindings::ButtonOf(*row)));
            }
            auto* list = qobject_cast<QComboBox*>(field);
            if (!list || !protocol::ModelHas(parameter, model))
                continue;
            QStringList entries;
            for (int i = 0; i < list->count(); ++i)
                entries << list->itemText(i);
            QCOMPARE(entries, protocol::TypeOf(parameter.field, model).entries);
        }
    }
}

QTEST_MAIN(TestParametersWindow)
#include "tst_parameters_window.moc"
