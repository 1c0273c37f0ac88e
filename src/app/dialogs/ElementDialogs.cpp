/*
 * Opens every element dialog through one template. The form loads the element, runs modally, and
 * only on mrElementOK is its edited element copied back with Assign. Any other result leaves the
 * element untouched.
 */
#include "app/dialogs/ElementDialogs.h"

#include "app/dialogs/frmAddArea.h"
#include "app/dialogs/frmAddImg.h"
#include "app/dialogs/frmAddLink.h"
#include "app/dialogs/frmAddSWF.h"
#include "app/dialogs/frmAddSnd.h"
#include "app/dialogs/frmAddText.h"
#include "app/dialogs/frmAddVideo.h"
#include "app/dialogs/frmAddYTB.h"

namespace pw {

namespace {

// The dialog works on its own copy; the element takes it back only on OK.
template <class Form, class Element> int RunElementForm(Element& element, QWidget* parent)
{
    Form form(parent);
    form.LoadElement(element);
    // Any result other than mrElementOK is reported as mrElementCancel.
    if (form.exec() != mrElementOK)
        return mrElementCancel;
    // Assign runs only after the dialog closes with OK, so a cancelled edit never touches the
    // caller's element.
    element.Assign(form.Element());
    return mrElementOK;
}

} // namespace

int ShowAddTextForm(TMTxt& element, QWidget* parent)
{
    return RunElementForm<TAddTextForm>(element, parent);
}

int ShowAddLinkForm(TMTxt& element, QWidget* parent)
{
    return RunElementForm<TAddLinkForm>(element, parent);
}

int ShowAddImgForm(TMImg& element, QWidget* parent)
{
    return RunElementForm<TAddImgForm>(element, parent);
}

int ShowAddSWFForm(TMImg& element, QWidget* parent)
{
    return RunElementForm<TAddSWFForm>(element, parent);
}

int ShowAddVideoForm(TMVid& element, QWidget* parent)
{
    return RunElementForm<TAddVideoForm>(element, parent);
}

int ShowAddSndForm(TMSnd& element, QWidget* parent)
{
    return RunElementForm<TAddSndForm>(element, parent);
}

int ShowAddAreaForm(TMArea& element, QWidget* parent)
{
    return RunElementForm<TAddAreaForm>(element, parent);
}

int ShowAddYTBForm(TMImg& element, QWidget* parent)
{
    return RunElementForm<TAddYTBForm>(element, parent);
}

} // namespace pw
