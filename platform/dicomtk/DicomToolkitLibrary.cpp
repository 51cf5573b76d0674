// The DICOM toolkit over DCMTK: library start and release, the configuration
// file and values, applications, status texts, the dictionary's names, and
// the services that messages are sent and validated under.

#include "platform/dicomtk/DicomToolkitDetail.h"

#include "platform/rtl/FileReplace.h"
#include "platform/rtl/SysUtils.h"

#include <dcmtk/dcmdata/dcdicent.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <sys/stat.h>

namespace plat {

using namespace detail;

namespace {

// ---- services

struct ServiceEntry {
  // Matched with strcmp, so upper and lower case count. The pointer must outlive the table
  // returned by Services(), which hands out entries by reference.
  const char *name;
  const char *uid;
};

// MC_Get_MergeCOM_Service walks this table from the front and takes the first entry with the UID,
// so the order decides which name a class gets. In the other direction several names may share a
// UID: STANDARD_ENHANCED_MR and ENHANCED_MR_IMAGE both give the enhanced MR class.
const ServiceEntry kServices[] = {
    {"STANDARD_MR", UID_MRImageStorage},
    {"STANDARD_ENHANCED_MR", UID_EnhancedMRImageStorage},
    {"STANDARD_ENHANCED_MR_COLOR", UID_EnhancedMRColorImageStorage},
    {"STANDARD_MR_SPECTROSCOPY", UID_MRSpectroscopyStorage},
    {"STANDARD_CT", UID_CTImageStorage},
    {"STANDARD_ENHANCED_CT", UID_EnhancedCTImageStorage},
    {"STANDARD_SEC_CAPTURE", UID_SecondaryCaptureImageStorage},
    {"STANDARD_SEC_CAPTURE_MF_BYTE", UID_MultiframeGrayscaleByteSecondaryCaptureImageStorage},
    {"STANDARD_SEC_CAPTURE_MF_WORD", UID_MultiframeGrayscaleWordSecondaryCaptureImageStorage},
    {"STANDARD_SEC_CAPTURE_MF_COLOR", UID_MultiframeTrueColorSecondaryCaptureImageStorage},
    {"STANDARD_ENCAPSULATED_PDF", UID_EncapsulatedPDFStorage},
    {"STANDARD_CR", UID_ComputedRadiographyImageStorage},
    {"STANDARD_DX_PRESENT", UID_DigitalXRayImageStorageForPresentation},
    {"STANDARD_US", UID_UltrasoundImageStorage},
    {"STANDARD_US_MF", UID_UltrasoundMultiframeImageStorage},
    {"STANDARD_NM", UID_NuclearMedicineImageStorage},
    {"STANDARD_PET", UID_PositronEmissionTomographyImageStorage},
    {"STANDARD_XA", UID_XRayAngiographicImageStorage},
    {"STANDARD_RT_IMAGE", UID_RTImageStorage},
    {"STANDARD_RT_DOSE", UID_RTDoseStorage},
    {"STANDARD_RT_STRUCTURE_SET", UID_RTStructureSetStorage},
    {"STANDARD_RT_PLAN", UID_RTPlanStorage},
    {"STANDARD_RT_ION_PLAN", UID_RTIonPlanStorage},
    {"STANDARD_BASIC_TEXT_SR", UID_BasicTextSRStorage},
    {"STANDARD_ENHANCED_SR", UID_EnhancedSRStorage},
    {"STANDARD_COMPREHENSIVE_SR", UID_ComprehensiveSRStorage},
    {"STANDARD_GRAYSCALE_SOFTCOPY_PS", UID_GrayscaleSoftcopyPresentationStateStorage},
    {"STANDARD_12_LEAD_ECG", UID_TwelveLeadECGWaveformStorage},
    {"STANDARD_RAW_DATA", UID_RawDataStorage},
    {"STANDARD_VERIFICATION", UID_VerificationSOPClass},
    {"PATIENT_ROOT_QR_FIND", UID_FINDPatientRootQueryRetrieveInformationModel},
    {"PATIENT_ROOT_QR_MOVE", UID_MOVEPatientRootQueryRetrieveInformationModel},
    {"STUDY_ROOT_QR_FIND", UID_FINDStudyRootQueryRetrieveInformationModel},
    {"STUDY_ROOT_QR_MOVE", UID_MOVEStudyRootQueryRetrieveInformationModel},
    {"PATIENT_STUDY_ONLY_QR_FIND", UID_RETIRED_FINDPatientStudyOnlyQueryRetrieveInformationModel},
    {"PATIENT_STUDY_ONLY_QR_MOVE", UID_RETIRED_MOVEPatientStudyOnlyQueryRetrieveInformationModel},
    // the names under which the anonymiser looks up the enhanced classes;
    // behind the others, so that a class still names its first service
    {"ENHANCED_MR_IMAGE", UID_EnhancedMRImageStorage},
    {"ENHANCED_CT_IMAGE", UID_EnhancedCTImageStorage},
};

// The names in these lists must be spelled as in kServices, since MC_Check_MergeINI reports any
// other as unknown. It also refuses a file without a [Network] section. The storage SCU list is
// appended by DefaultMergeIni, because it depends on the classes DCMTK lists.
const char *kDefaultMergeIniHead =
    "; Configuration of the DICOM toolkit: network and service lists.\n"
    "[Network]\n"
    "ListenPort = 104\n"
    "MaxAssociations = 5\n"
    "\n"
    "[Storage_SCP_Service_List]\n"
    "Services = STANDARD_MR, STANDARD_ENHANCED_MR, STANDARD_MR_SPECTROSCOPY, STANDARD_CT, "
    "STANDARD_ENHANCED_CT, STANDARD_SEC_CAPTURE, STANDARD_SEC_CAPTURE_MF_BYTE, "
    "STANDARD_SEC_CAPTURE_MF_WORD, STANDARD_SEC_CAPTURE_MF_COLOR, STANDARD_ENCAPSULATED_PDF, "
    "STANDARD_PET, STANDARD_NM, STANDARD_US, STANDARD_CR, STANDARD_GRAYSCALE_SOFTCOPY_PS\n"
    "\n"
    "[Query_SCU_Service_List]\n"
    "Services = PATIENT_ROOT_QR_FIND, PATIENT_ROOT_QR_MOVE, STUDY_ROOT_QR_FIND, STUDY_ROOT_QR_MOVE, "
    "PATIENT_STUDY_ONLY_QR_FIND, PATIENT_STUDY_ONLY_QR_MOVE\n";

// Every storage class DCMTK's senders propose: 120, within the 128
// presentation contexts an association may carry.
std::string DefaultMergeIni() {
  std::string list;
  for (int i = 0; i < numberOfDcmLongSCUStorageSOPClassUIDs; ++i) {
    char name[65];
    // Gives the first name of the class, so the list carries STANDARD_ENHANCED_CT and not its
    // later alias ENHANCED_CT_IMAGE. A class whose name cannot be had is left out rather than
    // failing the whole file.
    if (MC_Get_MergeCOM_Service(dcmLongSCUStorageSOPClassUIDs[i], name, sizeof name) != MC_NORMAL_COMPLETION)
      continue;
    list += list.empty() ? "" : ", ";
    list += name;
  }
  return std::string(kDefaultMergeIniHead) + "\n[Storage_SCU_Service_List]\nServices = " + list + "\n";
}

// The named services and, behind them, a name for each other storage class:
// STANDARD_ and the class's DCMTK name in capitals, words split by '_',
// without "Storage".
const size_t kMaxGeneratedName = 47;

// Built once, on the first call; C++ makes other threads wait until a static local is complete, so
// no lock is needed. After that the table does not change, and references and pointers into it
// stay good.
const std::vector<ServiceEntry> &Services() {
  static const std::vector<ServiceEntry> all = [] {
    // Owns the generated names. It is static because the entries in the table hold bare pointers
    // into these strings, which must live as long as the table does.
    static std::vector<std::string> made;
    std::vector<ServiceEntry> v(std::begin(kServices), std::end(kServices));
    // The classes without a fixed name are gathered first, so that their number is known before
    // the first name is stored.
    std::vector<const char *> extra;
    for (int i = 0; i < numberOfDcmLongSCUStorageSOPClassUIDs; ++i) {
      const char *uid = dcmLongSCUStorageSOPClassUIDs[i];
      // Compared by text, as the two tables need not share the same string pointers.
      if (std::none_of(v.begin(), v.end(),
                       [&](const ServiceEntry &e) { return std::strcmp(e.uid, uid) == 0; }))
        extra.push_back(uid);
    }
    // Without this, a growing vector would move its strings. A short string keeps its characters
    // inside the object itself, so the c_str() pointers already put into the table would dangle.
    // No more than extra.size() names may be added below.
    made.reserve(extra.size());
    for (const char *uid : extra) {
      // The second argument is what DCMTK returns when it has no name for the UID; the UID then
      // serves as the word.
      std::string word = dcmFindNameOfUID(uid, uid);
      // "Storage" has 7 letters; the size test keeps a name made of that word alone from becoming
      // empty.
      if (word.size() > 7 && word.compare(word.size() - 7, 7, "Storage") == 0)
        word.resize(word.size() - 7);
      std::string name = "STANDARD";
      for (size_t k = 0; k < word.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(word[k]);
        const bool upper = std::isupper(c) != 0;
        // A capital starts a word after a small letter, or as the last of a run of capitals that a
        // small letter follows. XRay3DAngiographicImage becomes _X_RAY3D_ANGIOGRAPHIC_IMAGE: the R
        // follows a capital but has an "a" behind it, while the D follows a digit and has a
        // capital behind it, so it starts nothing.
        const bool wordStart =
            upper && (k == 0 || std::islower(static_cast<unsigned char>(word[k - 1])) ||
                      (k + 1 < word.size() && std::islower(static_cast<unsigned char>(word[k + 1])) &&
                       std::isupper(static_cast<unsigned char>(word[k - 1]))));
        // The first character gets its '_' even when it is no capital, to part it from STANDARD.
        if (wordStart || k == 0)
          name += '_';
        name += char(std::toupper(c));
      }
      // Takes out a "Storage" in the middle of a name, which the cut at the end above misses:
      // ..._IMAGE_STORAGE_FOR_PRESENTATION becomes ..._IMAGE_FOR_PRESENTATION. The 8 is the length
      // of "_STORAGE".
      for (size_t at; (at = name.find("_STORAGE")) != std::string::npos;)
        name.erase(at, 8);
      // Too long for a service name buffer, or taken: the class's UID tells it apart.
      const bool taken =
          std::any_of(made.begin(), made.end(), [&](const std::string &m) { return m == name; });
      if (name.size() > kMaxGeneratedName || taken) {
        std::string tail = uid;
        // The 14 characters of the DICOM root are common to the standard's own classes and tell
        // nothing apart; dropping them leaves more room for the readable part.
        if (tail.rfind("1.2.840.10008.", 0) == 0)
          tail.erase(0, 14);
        std::replace(tail.begin(), tail.end(), '.', '_');
        // The end of the name gives way to the UID, not the other way round. With a tail of 13
        // characters, 47 - 13 - 1 = 33 characters of the name stay, and the result is 47 long
        // again.
        name = name.substr(0, kMaxGeneratedName - tail.size() - 1) + "_" + tail;
      }
      made.push_back(name);
      // The pointer is taken from the stored copy in made, not from the local name, which ends
      // with this pass of the loop.
      v.push_back({made.back().c_str(), uid});
    }
    return v;
  }();
  return all;
}

// Fills out with section, key and value. Names keep their case. A section that appears twice is
// merged, a key that appears twice keeps its last value, and keys above the first section go under
// the empty section name. On failure out is left as it was.
bool ParseIni(const std::string &path, std::map<std::string, std::map<std::string, std::string>> &out) {
  // A folder opens like an empty file: it is no configuration.
  std::error_code ec;
  // The form with an error code returns false for a path that is missing or cannot be examined,
  // where the other form would throw.
  if (!std::filesystem::is_regular_file(path, ec))
    return false;
  std::ifstream f(path);
  if (!f)
    return false;
  out.clear();
  std::string line, section;
  while (std::getline(f, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#')
      continue;
    // Blank lines are gone by now, so front() and back() have a character to look at. Spaces
    // inside the brackets are dropped too: "[ Network ]" is the section Network.
    if (t.front() == '[' && t.back() == ']') {
      section = Trim(t.substr(1, t.size() - 2));
      // Creates the entry even if no key follows, so that a bare [Network] line counts as a
      // section in MC_Check_MergeINI.
      out[section];
      continue;
    }
    // Split at the first '=', so a value may contain more of them: "a = b = c" gives the key a and
    // the value "b = c". A line without one is skipped.
    size_t eq = t.find('=');
    if (eq != std::string::npos)
      out[section][Trim(t.substr(0, eq))] = Trim(t.substr(eq + 1));
  }
  return true;
}

} // namespace

namespace detail {

// DCMTK reports parse warnings on the console; the program shows its own texts.
void QuietOnce() {
  static std::once_flag once;
  // A thread that comes while another is still registering waits here, so on return the codecs are
  // there for every caller.
  std::call_once(once, [] {
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    // the decoders behind the standard and RLE codecs
    DJDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
    // copies keep their UIDs: the callers decide about new ones
    DJEncoderRegistration::registerCodecs(ECC_lossyYCbCr, EUC_never);
    DcmRLEEncoderRegistration::registerCodecs(OFFalse);
    // Exit handlers run in the reverse order of their registration, together with the destructors
    // of statics. This one therefore runs before the destruction of statics that were complete
    // when it was registered.
    std::atexit([] {
      DJDecoderRegistration::cleanup();
      DcmRLEDecoderRegistration::cleanup();
      DJEncoderRegistration::cleanup();
      DcmRLEEncoderRegistration::cleanup();
    });
  });
}

bool DictionaryLoaded() { return dcmDataDict.isDictionaryLoaded(); }

} // namespace detail

// ---- library

MC_STATUS MC_Set_MergeINI(const char *path) {
  // Must succeed before MC_Library_Initialization, and again after each MC_Library_Release.
  if (!path)
    return MC_NULL_POINTER_PARM;
  Registry &r = Reg();
  // Parsed into a local map and without the lock: other threads do not wait for the disk, and a
  // file that cannot be read leaves the configuration in force untouched.
  std::map<std::string, std::map<std::string, std::string>> ini;
  if (!ParseIni(path, ini))
    return MC_CONFIG_FILE_MISSING;
  std::lock_guard<std::mutex> g(r.lock);
  r.ini = std::move(ini);
  r.iniPath = path;
  r.iniSet = true;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Check_MergeINI(const char *path, const char *const *serviceLists, int count, char *reason,
                            int reasonSize, char *unknown, int unknownSize) {
  // The array may be null when count is 0; then just the file and its [Network] section are
  // checked.
  if (!path || (count > 0 && !serviceLists))
    return MC_NULL_POINTER_PARM;
  std::string why, unknownNames;
  struct stat st;
  std::map<std::string, std::map<std::string, std::string>> ini;
  // Each test runs only if those before it passed. ParseIni fills ini as part of its own test,
  // which is why the search for [Network] has to come after it.
  if (::stat(path, &st) != 0)
    why = std::string("it cannot be read (") + std::strerror(errno) + ")";
  else if (!S_ISREG(st.st_mode))
    why = "it is not a file";
  else if (!ParseIni(path, ini))
    why = std::string("it cannot be read (") + std::strerror(errno ? errno : EIO) + ")";
  else if (ini.find("Network") == ini.end())
    why = "it has no [Network] section";
  // Stops at the first list that gives a reason; the lists behind it are not looked at.
  for (int i = 0; why.empty() && i < count; ++i) {
    const std::string name = serviceLists[i] ? serviceLists[i] : "";
    const auto list = ini.find(name);
    // Every name is looked at: one cut short or mistyped leaves its class
    // out of the list, and the file is taken all the same for the others.
    bool named = false;
    std::string unknownHere;
    // A missing section and a section without a Services key both leave named false, and so end in
    // the same reason as an empty list.
    if (list != ini.end() && list->second.count("Services")) {
      const std::string &all = list->second.at("Services");
      // Cuts the list at its commas; min() turns "no further comma" into the end of the text. For
      // "A, B" (4 characters) the first pass takes 0..1 and sets start to 2, the second takes " B"
      // up to 4 and sets start to 5, which ends the loop.
      for (size_t start = 0; start <= all.size();) {
        const size_t comma = std::min(all.find(',', start), all.size());
        const std::string service = Trim(all.substr(start, comma - start));
        start = comma + 1;
        // Room for the 64 characters a DICOM UID may have, and the terminator.
        char uid[65];
        // A doubled or trailing comma makes an empty entry, which is neither a service nor an
        // unknown name.
        if (service.empty())
          continue;
        if (MC_Get_UID_From_MergeCOM_Service(service.c_str(), uid, sizeof uid) == MC_NORMAL_COMPLETION)
          named = true;
        else
          unknownHere += (unknownHere.empty() ? "" : ", ") + service;
      }
    }
    // One known name is enough for a list to pass. "STANDARD_MR, FOO" passes with FOO reported as
    // unknown; "FOO" alone makes the whole file fail.
    if (!named)
      why = "its [" + name + "] names no service";
    else if (!unknownHere.empty())
      unknownNames += (unknownNames.empty() ? "" : "; ") +
                      ("its [" + name + "] names services the toolkit does not know: ") + unknownHere;
  }
  // Earlier lists may have left unknown names before a later one failed. They are dropped, so a
  // caller gets either a reason or a note about unknown names, not both.
  if (!why.empty())
    unknownNames.clear();
  // Either buffer may be left out. The copy is made on success too, with an empty text, so the
  // caller need not clear the buffers beforehand.
  if (reason && reasonSize > 0)
    CopyOut(why, reason, reasonSize);
  if (unknown && unknownSize > 0)
    CopyOut(unknownNames, unknown, unknownSize);
  return why.empty() ? MC_NORMAL_COMPLETION : MC_CONFIG_FILE_MISSING;
}

MC_STATUS MC_Write_Default_MergeINI(const char *path) {
  if (!path)
    return MC_NULL_POINTER_PARM;
  // Whole or not at all: a file cut by a full disk would be taken for the
  // configuration at every later start.
  return ReplaceFileContents(path, DefaultMergeIni()) == 0 ? MC_NORMAL_COMPLETION : MC_SYSTEM_ERROR;
}

// A section or key that is not there gives an empty value and normal completion, the same as a key
// with nothing behind its '='. Callers that must tell these apart cannot do so by the status.
MC_STATUS MC_Get_MergeINI_Value(const char *section, const char *key, int size, char *value) {
  if (!section || !key || !value || size <= 0)
    return MC_NULL_POINTER_PARM;
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  // Tests the flag and not the map: after MC_Library_Release the old values are still in r.ini but
  // count as not set.
  if (!r.iniSet)
    return MC_CONFIG_FILE_MISSING;
  std::string v;
  auto s = r.ini.find(section);
  if (s != r.ini.end()) {
    auto k = s->second.find(key);
    if (k != s->second.end())
      v = k->second;
  }
  // One more than the text for the terminator: "STANDARD_MR" has 11 characters and needs a size of
  // 12. The value is refused whole instead of being cut.
  if (v.size() + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  CopyOut(v, value, size);
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Library_Initialization(void *, void *, void *) {
  // Done before the checks and outside the registry's lock. The codecs are thus registered even
  // when the call then fails, and a repeated call does not register them again.
  QuietOnce();
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.initialized)
    return MC_LIBRARY_ALREADY_INITIALIZED;
  if (!r.iniSet)
    return MC_CONFIG_FILE_MISSING;
  // Without the dictionary every write would silently fail.
  if (!DictionaryLoaded())
    return MC_DICTIONARY_NOT_LOADED;
  r.initialized = true;
  return MC_NORMAL_COMPLETION;
}

// Every application must be released first. Objects still in the table are neither counted nor
// freed here.
MC_STATUS MC_Library_Release() {
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (!r.initialized)
    return MC_LIBRARY_NOT_INITIALIZED;
  if (!r.apps.empty())
    return MC_STILL_REGISTERED;
  r.initialized = false;
  // The next start has to name its configuration again: MC_Library_Initialization refuses until
  // MC_Set_MergeINI has set this flag.
  r.iniSet = false;
  r.config.clear();
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Set_String_Config_Value(int parameter, const char *value) {
  if (!value)
    return MC_NULL_POINTER_PARM;
  // Just these three parameters can be set. The test comes before the one for the library's state,
  // so a wrong parameter gives MC_INVALID_ARGUMENT even while the library is not initialized.
  if (parameter != MC_CONFIG_DICTIONARY_FILE && parameter != MC_CONFIG_LOG_FILE &&
      parameter != MC_CONFIG_MSG_FILE)
    return MC_INVALID_ARGUMENT;
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (!r.initialized)
    return MC_LIBRARY_NOT_INITIALIZED;
  r.config[parameter] = value;
  return MC_NORMAL_COMPLETION;
}

// Works without an initialized library, unlike the setter. One of the three file parameters that
// was not set, or was cleared by a release, reads as an empty text; the colour model has a fixed
// answer, and any other parameter is refused.
MC_STATUS MC_Get_String_Config_Value(int parameter, int size, char *value) {
  if (!value || size <= 0)
    return MC_NULL_POINTER_PARM;
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.config.find(parameter);
  std::string v;
  if (it != r.config.end())
    v = it->second;
  else if (parameter == MC_CONFIG_JPEG_COLOR_MODEL)
    v = "YBR_FULL_422"; // what the lossy colour encoder writes
  else if (parameter != MC_CONFIG_DICTIONARY_FILE && parameter != MC_CONFIG_LOG_FILE &&
           parameter != MC_CONFIG_MSG_FILE)
    return MC_INVALID_ARGUMENT;
  if (v.size() + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  CopyOut(v, value, size);
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Register_Application(int *appID, const char *aeTitle) {
  if (!appID || !aeTitle)
    return MC_NULL_POINTER_PARM;
  // Trimmed before the length test, so padding does not count against the 16 characters that DICOM
  // allows for a title. The trimmed form is also what is stored and compared.
  std::string ae = Trim(aeTitle);
  // The backslash separates values in DICOM text, so a title cannot contain one.
  if (ae.empty() || ae.size() > 16 || ae.find('\\') != std::string::npos)
    return MC_INVALID_AE_TITLE;
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (!r.initialized)
    return MC_LIBRARY_NOT_INITIALIZED;
  // A title has one number at most. A second registration gets the existing number along with
  // MC_ALREADY_REGISTERED, so appID is usable after that status as well.
  for (auto &kv : r.apps)
    if (kv.second == ae) {
      *appID = kv.first;
      return MC_ALREADY_REGISTERED;
    }
  // The lowest number free: a title released and registered again (each
  // reload of the service does so) takes its number back, and the numbers in
  // use stay as few as the titles.
  int id = 1;
  // Relies on std::map giving its keys in ascending order. With 1, 2 and 4 in use, id goes to 2
  // and then 3, meets the key 4 and stops, so 3 is given out. Without a gap it ends one past the
  // highest number.
  for (const auto &kv : r.apps) {
    if (kv.first != id)
      break;
    ++id;
  }
  *appID = id;
  r.apps[id] = ae;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Release_Application(int *appID) {
  if (!appID)
    return MC_NULL_POINTER_PARM;
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  // Frees the number for the next registration. The caller's variable keeps its value, so a second
  // release with it fails unless the number has been given out again.
  if (r.apps.erase(*appID) == 0)
    return MC_INVALID_APPLICATION_ID;
  return MC_NORMAL_COMPLETION;
}

// Looks for the title exactly as given, without trimming. An unknown title falls back to the
// application with the lowest number, so a result other than -1 does not prove that the title is
// registered.
int ApplicationForTitle(const char *title) {
  if (!title)
    return -1;
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  for (const auto &kv : r.apps)
    if (kv.second == title)
      return kv.first;
  // The map is ordered, so begin() is the lowest number; the test for an empty map must come
  // first, as begin() then points at nothing.
  return r.apps.empty() ? -1 : r.apps.begin()->first;
}

MC_STATUS MC_Get_Application_Title(int appID, char *aeTitle, int size) {
  if (!aeTitle || size <= 0)
    return MC_NULL_POINTER_PARM;
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.apps.find(appID);
  if (it == r.apps.end())
    return MC_INVALID_APPLICATION_ID;
  // Stored titles have at most 16 characters, so a buffer of 17 is enough for each of them.
  if (it->second.size() + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  CopyOut(it->second, aeTitle, size);
  return MC_NORMAL_COMPLETION;
}

// Returns string literals: they live as long as the program, need no lock and must not be freed by
// the caller. A status without a case here reads "Unknown status". Some entries, such as
// MC_MESSAGE_VALIDATES, are outcomes and not errors.
const char *MC_Error_Message(MC_STATUS s) {
  switch (s) {
  case MC_NORMAL_COMPLETION:
    return "Normal completion";
  case MC_ALREADY_REGISTERED:
    return "The application is already registered";
  case MC_CALLBACK_CANNOT_COMPLY:
    return "A callback function could not comply";
  case MC_CANNOT_COMPLY:
    return "The function cannot comply";
  case MC_EMPTY_VALUE:
    return "The attribute has an empty value";
  case MC_INVALID_VR_FOR_TEXT:
    return "The value representation cannot be read as text";
  case MC_INVALID_CHARS_IN_VALUE:
    return "Invalid characters in the value";
  case MC_INVALID_MESSAGE_ID:
    return "Invalid message identifier";
  case MC_INVALID_TAG:
    return "Invalid tag: the attribute is not there or not allowed";
  case MC_INVALID_TRANSFER_SYNTAX:
    return "Invalid transfer syntax";
  case MC_INVALID_VALUE_FOR_VR:
    return "The value is invalid for the value representation";
  case MC_MESSAGE_VALIDATES:
    return "The message validates";
  case MC_NO_MORE_VALUES:
    return "No more values";
  case MC_NO_PRIVATE_BLOCK:
    return "No private block is reserved for the creator";
  case MC_NULL_VALUE:
    return "The value is null";
  case MC_INVALID_CALL_STATE:
    return "The call is not valid in the object's present state";
  case MC_TAG_ALREADY_EXISTS:
    return "The attribute exists already";
  case MC_NOT_REPRESENTABLE:
    return "The value cannot be represented in the requested type";
  case MC_VR_ALREADY_SET:
    return "The attribute already has this value representation";
  case MC_LIBRARY_ALREADY_INITIALIZED:
    return "The library is already initialized";
  case MC_END_OF_FRAME:
    return "End of frame";
  case MC_INVALID_OBJECT_ID:
    return "Invalid object identifier";
  case MC_INVALID_FILE_ID:
    return "Invalid file identifier";
  case MC_INVALID_ITEM_ID:
    return "Invalid item identifier";
  case MC_NULL_POINTER_PARM:
    return "A required argument is null";
  case MC_BUFFER_TOO_SMALL:
    return "The buffer is too small for the value";
  case MC_NOT_A_DICOM_FILE:
    return "Not a DICOM file: no preamble with file meta information";
  case MC_PARSE_ERROR:
    return "The DICOM data could not be decoded";
  case MC_CANNOT_CONVERT_TEXT:
    return "The text cannot be converted to the value representation";
  case MC_CONFIG_FILE_MISSING:
    return "The configuration file cannot be read";
  case MC_LIBRARY_NOT_INITIALIZED:
    return "The library is not initialized";
  case MC_DICTIONARY_NOT_LOADED:
    return "The data dictionary is not loaded";
  case MC_INVALID_AE_TITLE:
    return "Invalid application entity title";
  case MC_INVALID_APPLICATION_ID:
    return "Invalid application identifier";
  case MC_STILL_REGISTERED:
    return "Applications are still registered";
  case MC_UNKNOWN_SERVICE:
    return "Unknown service";
  case MC_NO_SERVICE_SET:
    return "No service is set on the message";
  case MC_DOES_NOT_VALIDATE:
    return "The message does not validate";
  case MC_VALUE_TOO_LONG:
    return "The value is too long for its value representation";
  case MC_TOO_MANY_VALUES:
    return "The attribute has too many values";
  case MC_MISSING_VALUE:
    return "A required attribute is missing";
  case MC_CANNOT_WRITE_SYNTAX:
    return "The object cannot be encoded in its transfer syntax";
  case MC_SYSTEM_ERROR:
    return "System error";
  case MC_INVALID_ARGUMENT:
    return "Invalid argument";
  case MC_INVALID_VR_CODE:
    return "The value representation cannot be used here";
  case MC_ASSOCIATION_CLOSED:
    return "The association was released by the peer";
  case MC_TIMEOUT:
    return "Time-out: nothing arrived in time";
  case MC_UNKNOWN_HOST_CONNECTED:
    return "An unknown host connected";
  case MC_NEGOTIATION_ABORTED:
    return "The association was aborted during negotiation";
  case MC_INVALID_ASSOC_ID:
    return "Invalid association identifier";
  case MC_ASSOCIATION_ABORTED:
    return "The association was aborted";
  case MC_ASSOCIATION_REJECTED:
    return "The association was rejected by the peer";
  case MC_NETWORK_FAILURE:
    return "Network failure: listening, connecting or sending failed";
  case MC_UNEXPECTED_COMMAND:
    return "A DIMSE command that the toolkit does not handle";
  case MC_UNEXPECTED_RESPONSE:
    return "A response that does not answer the request sent";
  case MC_EMPTY_SERVICE_LIST:
    return "The service list of the configuration is missing or names no service";
  case MC_RECEIVE_BUDGET_EXCEEDED:
    return "The data set would pass the memory for received objects; it was dropped";
  case MC_TRANSFER_TOO_SLOW:
    return "The message came too slowly (under 16,000 bytes of values in 10 s); the association cannot go on";
  default:
    return "Unknown status";
  }
}

// Freed blocks go back to the system: after a burst of large messages the
// heap would otherwise stay at its peak. A trim walks the whole heap, and
// every short-lived DicomIO asks for one as it goes (a folder scan makes one
// per file), so those asks trim at most once a second; the service's own
// clean-up (level 1) always trims.
void MC_Cleanup_Memory(int level) {
  using namespace std::chrono;
  // Far enough back that the first call trims whatever the clock says. The half matters:
  // subtracting the lowest int64_t itself from a positive time would overflow.
  static std::atomic<int64_t> lastTrim{std::numeric_limits<int64_t>::min() / 2};
  // The steady clock does not jump when the system time is set, so the one-second gap holds.
  const int64_t now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  // Relaxed order is enough, since the time guards no other data. Two threads that pass this test
  // together merely trim twice.
  if (level != 1 && now - lastTrim.load(std::memory_order_relaxed) < 1000)
    return;
  // Stored before the trim, so that calls arriving while it runs return at once. A level 1 trim
  // also starts a new second for the other levels.
  lastTrim.store(now, std::memory_order_relaxed);
  ::malloc_trim(0);
}

MC_STATUS MC_Get_Tag_Info(unsigned long tag, char *name, int size) {
  if (!name || size <= 0)
    return MC_NULL_POINTER_PARM;
  // The dictionary is shared by the whole process, so it is searched under its read lock. Each
  // path must reach rdunlock(), which is why nothing returns in between.
  const DcmDataDictionary &dict = dcmDataDict.rdlock();
  const DcmDictEntry *e = dict.findEntry(KeyOf(uint32_t(tag)), nullptr);
  // The name is copied while the lock is held, because the entry belongs to the dictionary. A
  // missing entry becomes an empty text, which is judged after unlocking.
  std::string n = e && e->getTagName() ? e->getTagName() : "";
  dcmDataDict.rdunlock();
  if (n.empty())
    return MC_INVALID_TAG;
  CopyOut(n, name, size);
  return MC_NORMAL_COMPLETION;
}

int MC_Open_Object_Count() {
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  // Files, messages and items count alike, as they share one table.
  return int(r.objects.size());
}

MC_STATUS MC_Get_Tag_Keyword(unsigned long tag, char *keyword, int size) {
  // the dictionary's names are the keywords
  return MC_Get_Tag_Info(tag, keyword, size);
}

// ---- services

MC_STATUS MC_Get_MergeCOM_Service(const char *sopClassUID, char *serviceName, int size) {
  if (!sopClassUID || !serviceName || size <= 0)
    return MC_NULL_POINTER_PARM;
  // A UID read from a data set may end in padding, which would make the comparison below fail.
  std::string u = TrimRight(sopClassUID);
  for (const ServiceEntry &s : Services())
    if (u == s.uid) {
      if (strlen(s.name) + 1 > size_t(size))
        return MC_BUFFER_TOO_SMALL;
      CopyOut(s.name, serviceName, size);
      return MC_NORMAL_COMPLETION;
    }
  return MC_UNKNOWN_SERVICE;
}

MC_STATUS MC_Get_UID_From_MergeCOM_Service(const char *serviceName, char *uid, int size) {
  if (!serviceName || !uid || size <= 0)
    return MC_NULL_POINTER_PARM;
  // The fixed names and the generated ones are both found here. The name must match exactly; it is
  // not trimmed, so callers that cut it out of a list trim it first, as MC_Check_MergeINI does.
  for (const ServiceEntry &s : Services())
    if (strcmp(serviceName, s.name) == 0) {
      if (strlen(s.uid) + 1 > size_t(size))
        return MC_BUFFER_TOO_SMALL;
      CopyOut(s.uid, uid, size);
      return MC_NORMAL_COMPLETION;
    }
  return MC_UNKNOWN_SERVICE;
}

// Both fields are set after all checks have passed, so a refused call leaves the message's earlier
// service and command in place.
MC_STATUS MC_Set_Service_Command(int msgID, const char *serviceName, int command) {
  if (!serviceName)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = ObjectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  bool known = false;
  for (const ServiceEntry &s : Services())
    known = known || strcmp(serviceName, s.name) == 0;
  if (!known)
    return MC_UNKNOWN_SERVICE;
  if (command != C_STORE_RQ)
    return MC_INVALID_ARGUMENT;
  // A service set here is what MC_Validate_Attribute asks for before it checks anything.
  o->service = serviceName;
  o->command = command;
  return MC_NORMAL_COMPLETION;
}

// Success is MC_MESSAGE_VALIDATES, not MC_NORMAL_COMPLETION. An attribute that is absent, empty or
// not of a text class validates too. The last parameter is ignored.
MC_STATUS MC_Validate_Attribute(int msgID, unsigned long tag, VAL_ERR **errorInfo, int) {
  Object *o = nullptr;
  if (MC_STATUS k = ObjectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  if (o->service.empty())
    return MC_NO_SERVICE_SET;
  Target t;
  MC_STATUS problem = MC_NORMAL_COMPLETION;
  // The value is checked when there is one; whether the attribute must be
  // there at all is a question of the whole message, not of one attribute.
  if (Resolve(msgID, uint32_t(tag), t) == MC_NORMAL_COMPLETION && ClassOf(t.elem) == VClass::Text &&
      t.elem->getLength() > 0) {
    DcmEVR evr = EvrOf(t.elem);
    std::string all;
    // Fetches all values at once, separators included, so CheckText sees the attribute as a whole.
    // Passing it on through c_str() ends the text at the first null byte, which leaves null
    // padding out.
    RawBytes(t.elem, all);
    MC_STATUS st = CheckText(evr, TrimRight(all.c_str()));
    if (st != MC_NORMAL_COMPLETION)
      problem = st;
    else if (!SingleValuedText(evr)) {
      // Reached only when the text itself passed, so one problem is reported at a time. VRs whose
      // text may hold backslashes are left out, as there a backslash does not separate values.
      const DcmDataDictionary &dict = dcmDataDict.rdlock();
      const DcmDictEntry *d = dict.findEntry(KeyOf(uint32_t(tag)), nullptr);
      // A tag the dictionary does not know has no upper limit. The limit is copied out before
      // unlocking, as the entry belongs to the dictionary. With a limit of 1, the value "A\B" has
      // a VM of 2 and gives MC_TOO_MANY_VALUES.
      const int maxVM = d ? d->getVMMax() : DcmVariableVM;
      dcmDataDict.rdunlock();
      if (maxVM != DcmVariableVM && long(t.elem->getVM()) > maxVM)
        problem = MC_TOO_MANY_VALUES;
    }
  }
  if (problem == MC_NORMAL_COMPLETION) {
    // Cleared on success, so the caller does not go on reading an error from an earlier call.
    if (errorInfo)
      *errorInfo = nullptr;
    return MC_MESSAGE_VALIDATES;
  }
  // Kept in the message object, because the caller receives a pointer to it. That pointer is good
  // until the object is freed, and the next failed validation of the same message overwrites what
  // it points at.
  o->valErr = VAL_ERR{tag, problem};
  if (errorInfo)
    *errorInfo = &o->valErr;
  return MC_DOES_NOT_VALIDATE;
}

} // namespace plat
