/*
 * Builds the notice from its dialog template and keeps it from taking the focus or blocking its
 * owner, so typing continues in the window beneath.
 */
#include "workstation/BEE.h"

#include "resources/DialogTemplate.h"

namespace workstation {

BEE::BEE(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("BEE"));
    const auto t = resources::DialogTemplate::load(QStringLiteral("BEE"));
    t.applyTo(this);
    t.create(this);
    setModal(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void BEE::Show() { show(); }

void BEE::EndDialog() { done(0); }

} // namespace workstation
