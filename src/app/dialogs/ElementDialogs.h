#pragma once

class QWidget;

namespace pw {

class TMArea;
class TMImg;
class TMSnd;
class TMTxt;
class TMVid;

// Each dialog edits a copy of the element and writes it back only on OK.
// The result is 1 for OK and 2 for Cancel or the close button.
int ShowAddTextForm(TMTxt& element, QWidget* parent = nullptr);
int ShowAddLinkForm(TMTxt& element, QWidget* parent = nullptr);
int ShowAddImgForm(TMImg& element, QWidget* parent = nullptr);
int ShowAddSWFForm(TMImg& element, QWidget* parent = nullptr);
int ShowAddVideoForm(TMVid& element, QWidget* parent = nullptr);
int ShowAddSndForm(TMSnd& element, QWidget* parent = nullptr);
int ShowAddAreaForm(TMArea& element, QWidget* parent = nullptr);
int ShowAddYTBForm(TMImg& element, QWidget* parent = nullptr);

} // namespace pw
