/*
 * Reads patient ID and name from a series' current image, compares them with those of the series
 * already held, and asks the user at the first conflict. Missing data at any step yields empty
 * texts, which conflict with nothing.
 */
#include "pixstore/SeriesPatient.h"

#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/MessageSink.h"

namespace {

// DICOM pads texts with blanks; a padded and a bare value are the same.
std::string Bare(const OptText &text) {
  if (!text)
    return {};
  const size_t first = text->find_first_not_of(" \t");
  if (first == std::string::npos)
    return {};
  // Inner blanks stay: " 12 34 " becomes "12 34". A text of blanks alone has already counted as
  // absent.
  return text->substr(first, text->find_last_not_of(" \t") - first + 1);
}

bool Differ(const std::string &a, const std::string &b) { return !a.empty() && !b.empty() && a != b; }

std::string Named(const SeriesPatient &p) {
  const std::string name = p.name.empty() ? "(no name)" : p.name;
  return name + ", ID " + (p.id.empty() ? "(none)" : p.id);
}

constexpr int kYes = 6; // the message's button value for Yes

} // namespace

SeriesPatient PatientOf(WinDomainInterface *series) {
  const nImage *image = series ? series->getCurrentImage() : nullptr;
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  // A null series, image or record ends here as an unknown patient.
  if (!p)
    return {};
  return {Bare(p->patientId), Bare(p->patientName)};
}

// One conflict is enough: equal IDs with different names still count as different patients.
bool OtherPatient(const SeriesPatient &a, const SeriesPatient &b) {
  return Differ(a.id, b.id) || Differ(a.name, b.name);
}

std::string OtherPatientQuestion(const std::string &caption, const SeriesPatient &offered,
                                 const SeriesPatient &held) {
  return "The series \"" + caption + "\" is of another patient:\n" + Named(offered) +
         "\nThe analysis holds the series of\n" + Named(held) + "\n\nUse it in this analysis anyway?";
}

bool AcceptPatientOf(WinDomainInterface *offered, std::initializer_list<WinDomainInterface *> held) {
  if (!offered)
    return true;
  const SeriesPatient candidate = PatientOf(offered);
  // Each held series is checked, since an unknown patient matches two patients who differ from
  // each other.
  for (WinDomainInterface *series : held) {
    if (!series || series == offered)
      continue;
    const SeriesPatient present = PatientOf(series);
    if (OtherPatient(candidate, present))
      return showGeneralMessage(itWarning, dtYesNo, "Another patient",
                                OtherPatientQuestion(offered->getContainerName(), candidate, present)) ==
             kYes;
  }
  return true;
}
