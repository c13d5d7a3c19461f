/*
 * Registers the compiled-in icon resources at most once per process, and maps two font family
 * names used by the forms onto one list of installed fonts.
 */
#include "widgets/UiResources.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Q_INIT_RESOURCE names a function at global scope, so it cannot sit inside a namespace.
static void InitQuendIcons()
{
    Q_INIT_RESOURCE(quend_icons);
}

void LoadUiResources()
{
    // The comma expression runs the registration while a function-local static is initialised,
    // which C++ does on the first call only.
    static const bool loaded = (InitQuendIcons(), true);
    (void)loaded;
}

void SubstituteFonts()
{
    const QStringList standIns = {QStringLiteral("WenQuanYi Micro Hei"),
                                  QStringLiteral("Noto Sans CJK SC"),
                                  QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), standIns);
    QFont::insertSubstitutions(
        QString::fromUtf8("\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91"), standIns);
}
