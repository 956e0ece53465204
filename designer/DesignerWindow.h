#pragma once

#include "designer/LabelEditor.h"
#include "designer/StationPreview.h"
#include "designer/TemplateDocument.h"
#include "report/TestPrint.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QDialog;
class QMenu;
class QSpinBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSettings;
class QToolButton;

namespace designer {

// The designer's own settings (not the station's): the preview's branch,
// the templates opened last.
QSettings& designerSettings();

class LabelCanvas;
class PropertyPanel;

// The label designer's window: the canvas in the middle, the element's
// properties, the label stock and the preview data beside it, the fields to
// drag in, and the file, edit, view and print commands.
class DesignerWindow : public QMainWindow {
    Q_OBJECT
public:
    // stationDirectory: the station whose tables the preview reads and whose
    // pictures the label shows. The tables are only read; of the station's
    // other files only a picture the administrator agrees to copy in is
    // written.
    explicit DesignerWindow(QString stationDirectory, QWidget* parent = nullptr);

    // Opens a template. A file that does not parse lists its errors by line
    // and offers the default label instead; a missing file starts from the
    // default label under that name. False when the file stays closed.
    bool openFile(const QString& path);
    // Starts again from the default label, not yet saved anywhere, with a
    // fresh undo history; asks about unsaved changes first. False when the
    // user cancels.
    bool newFile();
    bool save();
    bool saveAs(const QString& path);
    QString filePath() const { return m_path; }
    // Every refused line of the last file opened.
    const QList<report::TemplateFinding>& loadErrors() const { return m_loadErrors; }

    // The preview for a branch as typed in "Filiale:", on a delivery weekday
    // ("Montag" ...; empty keeps the one chosen).
    void setPreview(const QString& branch, const QString& weight, const QString& liefertag = QString());
    const StationPreview::Data& previewData() const { return m_previewData; }

    using TestPrint = report::TestPrint;
    TestPrint::Result testPrint(const TestPrint::Options& options = {});
    // The calibration label for the label's size, offset, resolution and output.
    TestPrint::Result calibrationPrint(const TestPrint::Options& options = {});
    // Test seam: where a print without printer is saved (default: a file dialog).
    void setPdfPathAsker(std::function<QString()> ask) { m_askPdfPath = std::move(ask); }
    // Test seams: the printer and copies "Testdruck" and "Kalibrierdruck"
    // ask for (default: their dialogs).
    using PrintAsker = std::function<std::optional<TestPrint::Options>()>;
    void setTestPrintAsker(PrintAsker ask) { m_askTestPrint = std::move(ask); }
    void setCalibrationPrintAsker(PrintAsker ask) { m_askCalibrationPrint = std::move(ask); }

    TemplateDocument* document() { return &m_document; }
    LabelEditor* editor() { return m_editor; }
    LabelCanvas* canvas() { return m_canvas; }
    PropertyPanel* properties() { return m_properties; }
    QAction* action(const QString& objectName) const;
    QLabel* outsideLabel() const { return m_outsideLabel; }
    // The templates opened last (whole paths), the latest first; five at most.
    static QStringList recentFiles();
    static QString aboutText(); // the program and its version
    QMenu* recentMenu() const { return m_recent; }
    QDialog* helpDialog() const { return m_help; } // nullptr until first shown

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildDocks();
    void updateTitle();
    void updateLabelPanel();
    // A new size; elements it puts over the edge are offered a move inside.
    void changeLabelSize(double widthMm, double heightMm);
    // The elements over the label's edge, named in the status bar.
    void showOutside();
    void updatePreview();
    void stepBranch(int step); // "‹" (-1) and "›" (+1)
    void remember(const QString& path);
    void fillRecent();
    void showHelp();
    void fitPropertyDock();
    void editContent(int element); // the double-clicked text's or barcode's editor
    void showPrintResult(const TestPrint::Result& result);
    // Asks about unsaved changes; false when the user cancels.
    bool maybeSave();
    void openDialog();
    void saveAsDialog();
    QString askPdfPath();
    QAction* makeAction(const QString& name, const QString& text, const QKeySequence& keys, std::function<void()> run);

    QString m_station;
    QString m_path;
    TemplateDocument m_document;
    LabelEditor* m_editor;
    LabelCanvas* m_canvas;
    PropertyPanel* m_properties;
    StationPreview m_preview;
    StationPreview::Data m_previewData;
    QList<report::TemplateFinding> m_loadErrors;
    std::function<QString()> m_askPdfPath;
    PrintAsker m_askTestPrint;
    PrintAsker m_askCalibrationPrint;

    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    QLineEdit* m_branch = nullptr;
    QToolButton* m_previousBranch = nullptr;
    QToolButton* m_nextBranch = nullptr;
    QLineEdit* m_weight = nullptr;
    QComboBox* m_weekday = nullptr;
    QComboBox* m_stock = nullptr;
    QDoubleSpinBox* m_width = nullptr;
    QDoubleSpinBox* m_height = nullptr;
    QDoubleSpinBox* m_offsetX = nullptr;
    QDoubleSpinBox* m_offsetY = nullptr;
    QComboBox* m_resolution = nullptr;
    QSpinBox* m_rawDpi = nullptr; // the label line's dpi=
    QComboBox* m_output = nullptr; // the label line's output=
    QListWidget* m_fields = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QLabel* m_problemLabel = nullptr;
    QLabel* m_outsideLabel = nullptr;
    QMenu* m_recent = nullptr;
    QDialog* m_help = nullptr;
    bool m_updatingPanel = false;
};

} // namespace designer
