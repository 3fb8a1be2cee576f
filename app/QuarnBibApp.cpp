#include "app/QuarnBibApp.h"

#include <QApplication>

#include "app/AppIcons.h"
#include "app/AppMessages.h"
#include "app/DesktopIntegration.h"
#include "app/MainFrame.h"
#include "app/QuarnBibDoc.h"
#include "core/Version.h"

void QuarnBibApp::SetNames()
{
    QApplication::setOrganizationName(QStringLiteral("Quarn"));
    QApplication::setApplicationName(QStringLiteral("Quarn Book Builder"));
    QApplication::setApplicationVersion(QStringLiteral("0.8"));
    QApplication::setDesktopFileName(QStringLiteral("quarnbib"));
}

std::optional<std::string> QuarnBibApp::InfoText(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h")
            return std::string("usage: quarnbib [BOOK]\n"
                               "       quarnbib --help       this text\n"
                               "       quarnbib --version    the version of quarnbib\n"
                               "\n"
                               "Quarn Book Builder: builds the opening book of the chess engine "
                               "Quarn from PGN\n"
                               "games. Opens BOOK, or starts with an empty book.\n");
        if (argument == "--version") return std::string("quarnbib ") + ProjectVersion() + "\n";
    }
    return std::nullopt;
}

QuarnBibApp::QuarnBibApp() = default;

QuarnBibApp::~QuarnBibApp()
{
    // The import dialog stops its run before the frame and the view go.
    if (m_doc) m_doc->DestroyImportDialog();
    m_frame.reset();
    m_doc.reset();
}

bool QuarnBibApp::InitInstance(const QStringList& arguments, bool registerDesktop)
{
    SetNames();
    PrepareIconTheme();
    QApplication::setWindowIcon(AppIcon());
    m_recentFiles.Load();

    m_doc = std::make_unique<QuarnBibDoc>();
    m_frame = std::make_unique<MainFrame>(*m_doc, m_recentFiles);
    if (registerDesktop) (void)RegisterWithDesktop(QApplication::applicationFilePath());

    if (arguments.size() > 1) {
        ShowMessage(nullptr, QStringLiteral("Usage: quarnbib [BOOK]"));
        return false;
    }
    if (arguments.size() == 1) {
        if (!m_frame->OpenFile(arguments.first())) return false;
    } else {
        m_doc->OnNewDocument();
    }
    m_frame->show();
    return true;
}
