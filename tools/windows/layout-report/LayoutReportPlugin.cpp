// A Qt generic plugin for the display check (check-display.sh) only. Qt loads it into the
// program when the check names it in QT_QPA_GENERIC_PLUGINS; the program has no code of its own
// for this and nothing else loads it. Once the window "Form1" is shown, it writes the window's
// size and scaling and, for each of its controls, the geometry, the text and the size that text
// needs, to the file named by TAVREL_LAYOUT_REPORT, tab-separated:
//   form     <width> <height> <device pixel ratio> <logical dots per inch>   (96-dpi pixels)
//   control  <class> <name> <left> <top> <width> <height> <text width> <text height>
//            <font family> <text>
// Qt widgets have no window handles of their own, so an outside tool cannot see them.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

namespace {

class LayoutReporter : public QObject {
  public:
    explicit LayoutReporter(QString path) : path_(std::move(path)) {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll] {
            if (report()) {
                poll->stop();
            }
        });
        poll->start(100);
    }

  private:
    bool report() {
        QWidget* form = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowTitle() == QLatin1String("Form1") && top->isVisible()) {
                form = top;
            }
        }
        if (!form) {
            return false;
        }
        QFile out(path_);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return true;
        }
        auto line = [&out](QStringList fields) {
            for (QString& field : fields) {
                field.replace(QLatin1Char('\t'), QLatin1Char(' '));
                field.replace(QLatin1Char('\n'), QLatin1Char(' '));
            }
            out.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
        };
        line({QStringLiteral("form"), QString::number(form->width()),
              QString::number(form->height()), QString::number(form->devicePixelRatioF()),
              QString::number(form->logicalDpiX())});
        for (QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QString text;
            QSize needs;
            if (auto* label = qobject_cast<QLabel*>(control)) {
                text = label->text();
                needs = label->sizeHint();
            } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                text = button->text();
                needs = button->sizeHint();
            } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                text = edit->text();
            }
            const QRect g = control->geometry();
            line({QStringLiteral("control"),
                  QString::fromLatin1(control->metaObject()->className()), control->objectName(),
                  QString::number(g.x()), QString::number(g.y()), QString::number(g.width()),
                  QString::number(g.height()), QString::number(needs.width()),
                  QString::number(needs.height()), QFontInfo(control->font()).family(),
                  control->isVisible() ? text : QString()});
        }
        return true;
    }

    QString path_;
};

}  // namespace

class LayoutReportPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "layout-report.json")

  public:
    QObject* create(const QString& key, const QString&) override {
        if (key.compare(QLatin1String("layoutreport"), Qt::CaseInsensitive) != 0) {
            return nullptr;
        }
        return new LayoutReporter(qEnvironmentVariable("TAVREL_LAYOUT_REPORT"));
    }
};

#include "LayoutReportPlugin.moc"
