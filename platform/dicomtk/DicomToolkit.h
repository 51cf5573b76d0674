#pragma once
// The DICOM toolkit the program talks to: files, messages and sequence items
// named by integer identifiers, status codes (1 is success), typed first/next
// reads and writes, private blocks addressed by creator text, value callbacks,
// transfer syntaxes and codec registration. Built on DCMTK; nothing above this
// layer sees a DCMTK type.

#include <cstddef>
#include <cstdint>

class DcmDataset;

namespace plat {

using MC_STATUS = int;

// Statuses callers act on.
enum : MC_STATUS {
  MC_NORMAL_COMPLETION = 1,
  MC_ALREADY_REGISTERED = 4000,
  MC_CALLBACK_CANNOT_COMPLY = 4006,
  MC_CANNOT_COMPLY = 4011,
  MC_EMPTY_VALUE = 4017,
  MC_INVALID_VR_FOR_TEXT = 4022,
  MC_INVALID_CHARS_IN_VALUE = 4027,
  MC_INVALID_MESSAGE_ID = 4037,
  MC_INVALID_TAG = 4043,
  MC_INVALID_TRANSFER_SYNTAX = 4044,
  MC_INVALID_VALUE_FOR_VR = 4045,
  MC_MESSAGE_VALIDATES = 4050,
  MC_NO_MORE_VALUES = 4063,
  MC_NO_PRIVATE_BLOCK = 4067,
  MC_NULL_VALUE = 4071,
  MC_INVALID_CALL_STATE = 4076,
  MC_TAG_ALREADY_EXISTS = 4079,
  MC_NOT_REPRESENTABLE = 4092,
  MC_VR_ALREADY_SET = 4094,
  MC_LIBRARY_ALREADY_INITIALIZED = 4095,
  MC_END_OF_FRAME = 4130,

  // Further failures of this toolkit; callers only show their texts.
  MC_INVALID_OBJECT_ID = 4200, // no object has this identifier
  MC_INVALID_FILE_ID,          // the object is not a file object
  MC_INVALID_ITEM_ID,          // the object is not an item
  MC_NULL_POINTER_PARM,        // a required argument is null
  MC_BUFFER_TOO_SMALL,         // the caller's buffer cannot hold the value
  MC_NOT_A_DICOM_FILE,         // no preamble with "DICM" and meta information
  MC_PARSE_ERROR,              // the data could not be decoded
  MC_CANNOT_CONVERT_TEXT,      // a text that the value representation cannot hold
  MC_CONFIG_FILE_MISSING,      // the configuration file cannot be read
  MC_LIBRARY_NOT_INITIALIZED,  // call before the library start
  MC_DICTIONARY_NOT_LOADED,    // the data dictionary is missing
  MC_INVALID_AE_TITLE,         // empty, too long or with a backslash
  MC_INVALID_APPLICATION_ID,   // no application registered under this identifier
  MC_STILL_REGISTERED,         // the library cannot be released while applications are registered
  MC_UNKNOWN_SERVICE,          // no service of this name or SOP class
  MC_NO_SERVICE_SET,           // validation before a service was set
  MC_DOES_NOT_VALIDATE,        // validation found a problem (see the error record)
  MC_VALUE_TOO_LONG,           // longer than the value representation allows
  MC_TOO_MANY_VALUES,          // more values than the attribute allows
  MC_MISSING_VALUE,            // a required attribute has no value
  MC_CANNOT_WRITE_SYNTAX,      // the object cannot be encoded in its transfer syntax
  MC_SYSTEM_ERROR,             // a file or memory failure inside the toolkit
  MC_INVALID_ARGUMENT,         // an argument out of range
  MC_INVALID_VR_CODE,          // the value representation cannot be used here
};

// Statuses of the network calls (DicomNetwork.h).
enum : MC_STATUS {
  MC_ASSOCIATION_CLOSED = 4002,      // the peer released the association
  MC_TIMEOUT = 4081,                 // nothing arrived in time
  MC_UNKNOWN_HOST_CONNECTED = 4107,  // never given: any calling host is taken
  MC_NEGOTIATION_ABORTED = 4115,     // the peer went away during negotiation
  MC_INVALID_ASSOC_ID = 4300,        // no association has this identifier
  MC_ASSOCIATION_ABORTED = 4301,     // the peer or the network ended the association
  MC_ASSOCIATION_REJECTED = 4302,    // the peer refused the association
  MC_NETWORK_FAILURE = 4303,         // listening, connecting or sending failed
  MC_UNEXPECTED_COMMAND = 4304,      // a DIMSE command this layer does not handle
  MC_UNEXPECTED_RESPONSE = 4305,     // a response to another request than the one sent
  MC_EMPTY_SERVICE_LIST = 4306,      // the configuration's service list is missing or names no service
  MC_RECEIVE_BUDGET_EXCEEDED = 4307, // a data set past the receive budget: read and dropped
  MC_TRANSFER_TOO_SLOW = 4308,       // an accepted association's message came slower than the floor
  MC_NO_MORE_SERVICES = MC_NO_MORE_VALUES,
};

// Value representation codes.
enum MC_VR : int {
  AE = 0,
  AS = 1,
  CS = 2,
  DA = 3,
  DS = 4,
  DT = 5,
  IS = 6,
  LO = 7,
  LT = 8,
  PN = 9,
  SH = 10,
  ST = 11,
  TM = 12,
  UC = 13,
  UT = 14,
  UI = 15,
  SS = 16,
  US = 17,
  AT = 18,
  SL = 19,
  UL = 20,
  FL = 21,
  FD = 22,
  UNKNOWN_VR = 23,
  OB = 24,
  OW = 25,
  OD = 26,
  OF = 27,
  SQ = 28,
  OL = 29,
  UR = 30,
  OV = 31,
  SV = 32,
  UV = 33,
};

// Transfer syntax codes.
enum TRANSFER_SYNTAX : int {
  INVALID_TRANSFER_SYNTAX = 0,
  IMPLICIT_LITTLE_ENDIAN = 100,
  EXPLICIT_LITTLE_ENDIAN = 101,
  EXPLICIT_BIG_ENDIAN = 102,
  IMPLICIT_BIG_ENDIAN = 103,
  DEFLATED_EXPLICIT_LITTLE_ENDIAN = 104,
  RLE = 105,
  JPEG_BASELINE = 106,
  JPEG_EXTENDED_2_4 = 107,
  JPEG_EXTENDED_3_5 = 108,
  JPEG_SPEC_NON_HIER_6_8 = 109,
  JPEG_SPEC_NON_HIER_7_9 = 110,
  JPEG_FULL_PROG_NON_HIER_10_12 = 111,
  JPEG_FULL_PROG_NON_HIER_11_13 = 112,
  JPEG_LOSSLESS_NON_HIER_14 = 113,
  JPEG_LOSSLESS_NON_HIER_15 = 114,
  JPEG_EXTENDED_HIER_16_18 = 115,
  JPEG_EXTENDED_HIER_17_19 = 116,
  JPEG_SPEC_HIER_20_22 = 117,
  JPEG_SPEC_HIER_21_23 = 118,
  JPEG_FULL_PROG_HIER_24_26 = 119,
  JPEG_FULL_PROG_HIER_25_27 = 120,
  JPEG_LOSSLESS_HIER_28 = 121,
  JPEG_LOSSLESS_HIER_29 = 122,
  JPEG_LOSSLESS_HIER_14 = 123, // lossless, first-order prediction (selection value 1)
  JPEG_2000_LOSSLESS_ONLY = 124,
  JPEG_2000 = 125,
  JPEG_LS_LOSSLESS = 126,
  JPEG_LS_LOSSY = 127,
  JPEG_2000_MC_LOSSLESS_ONLY = 128,
  JPEG_2000_MC = 129,
  MPEG2_MPML = 130,
  MPEG2_MPHL = 131,
  MPEG4_AVC_HP41 = 132,
  MPEG4_AVC_BD_HP41 = 133,
};

// The most bytes that the decoded pixel data of one image (all its frames)
// may take; larger images are refused before anything is allocated for them.
constexpr int64_t kMaxDecodedPixelBytes = int64_t(1) << 31;

// Configuration values.
enum : int {
  MC_CONFIG_JPEG_COLOR_MODEL = 2, // photometric interpretation of colour JPEG output
  MC_CONFIG_DICTIONARY_FILE = 6,
  MC_CONFIG_LOG_FILE = 44,
  MC_CONFIG_MSG_FILE = 49,
};

// Service commands.
enum : int { C_STORE_RQ = 1 };

// The record that a failed validation leaves; it belongs to the message and
// lives until the message is freed or validated again.
struct VAL_ERR {
  unsigned long Tag;
  MC_STATUS Status;
};

// Read callback of a file open: hands out the next piece of the file. On entry
// *dataBuffer is null, or a place of *dataSize bytes where the toolkit wants
// the next bytes (a long value); the callback may read its piece straight into
// that place and hand it back, or hand back a buffer of its own.
using MC_ReadFileCallback = MC_STATUS (*)(char *fileName, void *userInfo, int isFirst, int *dataSize,
                                          void **dataBuffer, int *isLast);
// Read callback of a raw data set: the same, with the message identifier.
using MC_StreamCallback = MC_STATUS (*)(int msgID, void *userInfo, int isFirst, int *dataSize,
                                        void **dataBuffer, int *isLast);
// Write callback of a file write: stores the next piece of the file.
using MC_WriteFileCallback = MC_STATUS (*)(char *fileName, void *userInfo, int dataSize, void *dataBuffer,
                                           int isFirst, int isLast);
// Receives a value in pieces.
using MC_GetValueCallback = MC_STATUS (*)(int id, unsigned long tag, void *userInfo, int dataSize,
                                          void *dataBuffer, int isFirst, int isLast);
// Supplies a value in pieces; the toolkit copies each piece before the next call.
using MC_SetValueCallback = MC_STATUS (*)(int id, unsigned long tag, int isFirst, void *userInfo,
                                          int *dataSize, void **dataBuffer, int *isLast);
// Compressor / decompressor of pixel data. The toolkit passes a piece of
// pixel data and receives the converted piece; context is the codec's state
// for one object and is released with release set.
using MC_CodecCallback = MC_STATUS (*)(int id, void **context, unsigned long inLength, void *inData,
                                       unsigned long *outLength, void **outData, int isFirst, int isLast,
                                       int release);

// ---- library
MC_STATUS MC_Set_MergeINI(const char *path);
MC_STATUS MC_Library_Initialization(void *, void *, void *);
MC_STATUS MC_Library_Release();
MC_STATUS MC_Set_String_Config_Value(int parameter, const char *value);
MC_STATUS MC_Get_String_Config_Value(int parameter, int size, char *value);
// A value of the configuration file: section and key, "" when absent.
MC_STATUS MC_Get_MergeINI_Value(const char *section, const char *key, int size, char *value);
// Takes the lowest number that no registered application holds.
MC_STATUS MC_Register_Application(int *appID, const char *aeTitle);
MC_STATUS MC_Release_Application(int *appID);
// The AE title an application was registered under.
MC_STATUS MC_Get_Application_Title(int appID, char *aeTitle, int size);
// The application registered under the title, whatever its number; else
// the one of the lowest number, else -1.
int ApplicationForTitle(const char *aeTitle);
const char *MC_Error_Message(MC_STATUS status);
void MC_Cleanup_Memory(int level);
MC_STATUS MC_Get_Tag_Info(unsigned long tag, char *name, int size);
// Number of open files, messages and items (for leak checks).
int MC_Open_Object_Count();
// Whether a message of that identifier is open. The message is not touched,
// so that any thread may ask, also of a message another thread is using.
bool MC_Message_Is_Open(int msgID);
// Whether a configuration file could be taken, without taking it: a file
// that can be read, with a [Network] section and each of the service lists
// naming a service the toolkit knows. MC_CONFIG_FILE_MISSING otherwise, with
// why in `reason` ("it has no [Network] section"). Of a file that could be
// taken, the names in the lists that the toolkit does not know (and leaves
// out) go to `unknown` ("its [Storage_SCP_Service_List] names services the
// toolkit does not know: STANDARD_CTT"; "" when it knows every one).
MC_STATUS MC_Check_MergeINI(const char *path, const char *const *serviceLists, int count, char *reason,
                            int reasonSize, char *unknown = nullptr, int unknownSize = 0);
// Writes the configuration file with its defaults (listen port, service lists).
MC_STATUS MC_Write_Default_MergeINI(const char *path);

// ---- objects
MC_STATUS MC_Create_Empty_File(int *fileID, const char *fileName);
MC_STATUS MC_Open_File(int appID, int fileID, void *userInfo, MC_ReadFileCallback callback);
MC_STATUS MC_Open_File_Upto_Tag(int appID, int fileID, void *userInfo, unsigned long stopTag,
                                MC_ReadFileCallback callback);
// A whole file held in memory (preamble, magic word, meta information and
// data set), read into the file object up to stopTag (0xFFFFFFFF: to its
// end). The object keeps no reference to the bytes.
MC_STATUS MC_Open_File_From_Memory(int fileID, const void *bytes, size_t size, unsigned long stopTag);
MC_STATUS MC_Open_Empty_Message(int *msgID);
MC_STATUS MC_Stream_To_Message(int msgID, unsigned long startTag, unsigned long stopTag,
                               TRANSFER_SYNTAX syntax, void *userInfo, MC_StreamCallback callback);
// A raw data set held in memory, read into the message as MC_Stream_To_Message
// reads one; the message keeps no reference to the bytes.
MC_STATUS MC_Memory_To_Message(int msgID, const void *bytes, size_t size, unsigned long stopTag,
                               TRANSFER_SYNTAX syntax);
MC_STATUS MC_Open_Item(int *itemID, const char *itemName);
MC_STATUS MC_Free_File(int *fileID);
MC_STATUS MC_Free_Message(int *msgID);
MC_STATUS MC_Free_Item(int *itemID);
MC_STATUS MC_Message_To_File(int msgID, const char *fileName);
MC_STATUS MC_File_To_Message(int fileID);
MC_STATUS MC_Get_Filename(int fileID, char *fileName, int size);
MC_STATUS MC_Reset_Filename(int fileID, const char *fileName);
MC_STATUS MC_Write_File(int fileID, int numBytes, void *userInfo, MC_WriteFileCallback callback);
MC_STATUS MC_Get_Message_Transfer_Syntax(int msgID, TRANSFER_SYNTAX *syntax);
MC_STATUS MC_Set_Message_Transfer_Syntax(int msgID, TRANSFER_SYNTAX syntax);
MC_STATUS MC_Get_Enum_From_Transfer_Syntax(const char *uid, TRANSFER_SYNTAX *syntax);
MC_STATUS MC_Get_Transfer_Syntax_From_Enum(TRANSFER_SYNTAX syntax, char *uid, int size);
MC_STATUS MC_Register_Compression_Callbacks(int id, MC_CodecCallback compressor,
                                            MC_CodecCallback decompressor);
// The codecs registered by identity; the pixel code decodes through them.
MC_STATUS MC_Standard_Compressor(int id, void **context, unsigned long inLength, void *inData,
                                 unsigned long *outLength, void **outData, int isFirst, int isLast,
                                 int release);
MC_STATUS MC_Standard_Decompressor(int id, void **context, unsigned long inLength, void *inData,
                                   unsigned long *outLength, void **outData, int isFirst, int isLast,
                                   int release);
MC_STATUS MC_RLE_Compressor(int id, void **context, unsigned long inLength, void *inData,
                            unsigned long *outLength, void **outData, int isFirst, int isLast, int release);
MC_STATUS MC_RLE_Decompressor(int id, void **context, unsigned long inLength, void *inData,
                              unsigned long *outLength, void **outData, int isFirst, int isLast, int release);
// The decompressor registered on the object, or null.
MC_CodecCallback MC_Get_Registered_Decompressor(int id);
MC_STATUS MC_Get_MergeCOM_Service(const char *sopClassUID, char *serviceName, int size);
MC_STATUS MC_Get_UID_From_MergeCOM_Service(const char *serviceName, char *uid, int size);
MC_STATUS MC_Set_Service_Command(int msgID, const char *serviceName, int command);
// For the network layer, which sends a message's data set as it is held:
// the service and command set on the message, and its data set (valid while
// the message lives and no other call changes it).
MC_STATUS MC_Get_Service_Command(int msgID, char *serviceName, int size, int *command);
DcmDataset *MC_Message_Data_Set(int msgID);
MC_STATUS MC_Validate_Attribute(int msgID, unsigned long tag, VAL_ERR **errorInfo, int level);

// ---- standard attributes
MC_STATUS MC_Get_Attribute_Info(int id, unsigned long tag, MC_VR *vr, int *count);
MC_STATUS MC_Get_Value_Count(int id, unsigned long tag, int *count);
MC_STATUS MC_Get_Value_Length(int id, unsigned long tag, int valueNumber, unsigned long *length);
MC_STATUS MC_Add_Standard_Attribute(int id, unsigned long tag);
MC_STATUS MC_Delete_Attribute(int id, unsigned long tag);
// The representation of a standard attribute that may be US or SS, chosen
// before its value is set (the attribute is added empty when absent).
MC_STATUS MC_Set_Value_Representation(int id, unsigned long tag, MC_VR vr);
MC_STATUS MC_Get_Value_To_String(int id, unsigned long tag, int size, char *value);
MC_STATUS MC_Get_Next_Value_To_String(int id, unsigned long tag, int size, char *value);
MC_STATUS MC_Get_Value_To_ShortInt(int id, unsigned long tag, short *value);
MC_STATUS MC_Get_Next_Value_To_ShortInt(int id, unsigned long tag, short *value);
MC_STATUS MC_Get_Value_To_Int(int id, unsigned long tag, int *value);
MC_STATUS MC_Get_Next_Value_To_Int(int id, unsigned long tag, int *value);
MC_STATUS MC_Get_Value_To_Float(int id, unsigned long tag, float *value);
MC_STATUS MC_Get_Next_Value_To_Float(int id, unsigned long tag, float *value);
MC_STATUS MC_Get_Value_To_Double(int id, unsigned long tag, double *value);
MC_STATUS MC_Get_Next_Value_To_Double(int id, unsigned long tag, double *value);
MC_STATUS MC_Get_Value_To_Function(int id, unsigned long tag, void *userInfo, MC_GetValueCallback callback);
MC_STATUS MC_Set_Value_From_String(int id, unsigned long tag, const char *value);
MC_STATUS MC_Set_Next_Value_From_String(int id, unsigned long tag, const char *value);
MC_STATUS MC_Set_Value_From_ShortInt(int id, unsigned long tag, short value);
MC_STATUS MC_Set_Next_Value_From_ShortInt(int id, unsigned long tag, short value);
MC_STATUS MC_Set_Value_From_Int(int id, unsigned long tag, int value);
MC_STATUS MC_Set_Next_Value_From_Int(int id, unsigned long tag, int value);
MC_STATUS MC_Set_Value_From_Float(int id, unsigned long tag, float value);
MC_STATUS MC_Set_Next_Value_From_Float(int id, unsigned long tag, float value);
MC_STATUS MC_Set_Value_From_Double(int id, unsigned long tag, double value);
MC_STATUS MC_Set_Next_Value_From_Double(int id, unsigned long tag, double value);
MC_STATUS MC_Set_Value_To_NULL(int id, unsigned long tag);
MC_STATUS MC_Set_Value_From_Function(int id, unsigned long tag, void *userInfo, MC_SetValueCallback callback);

// A copy of a message in another transfer syntax: pixel data are decoded and
// encoded again as needed (compressor and decompressor become the copy's
// codecs). The copy keeps the source's UIDs.
MC_STATUS MC_Duplicate_Message(int srcID, int *newID, TRANSFER_SYNTAX syntax, MC_CodecCallback compressor,
                               MC_CodecCallback decompressor);
// The listing of an object, one attribute a line, into the file (replaced).
MC_STATUS MC_List_File(int id, const char *path);
// The dictionary keyword of a tag.
MC_STATUS MC_Get_Tag_Keyword(unsigned long tag, char *keyword, int size);

// ---- encapsulated pixel data, one frame per call
// The frame, decompressed by the codec registered on the object (without one,
// the compressed bytes of the frame), handed out in pieces. The first call
// gives frame 1, each Next call the following one; MC_NO_MORE_VALUES after
// the last.
MC_STATUS MC_Get_Encapsulated_Value_To_Function(int id, unsigned long tag, void *userInfo,
                                                MC_GetValueCallback callback);
MC_STATUS MC_Get_Next_Encapsulated_Value_To_Function(int id, unsigned long tag, void *userInfo,
                                                     MC_GetValueCallback callback);

// Pixel data written one frame per call: each frame, supplied in pieces, is
// compressed by the codec registered on the object into the object's transfer
// syntax (without a codec the pieces are taken as one compressed fragment);
// MC_Close_Encapsulated_Value after the last frame makes the value.
MC_STATUS MC_Set_Encapsulated_Value_From_Function(int id, unsigned long tag, void *userInfo,
                                                  MC_SetValueCallback callback);
MC_STATUS MC_Set_Next_Encapsulated_Value_From_Function(int id, unsigned long tag, void *userInfo,
                                                       MC_SetValueCallback callback);
MC_STATUS MC_Close_Encapsulated_Value(int id, unsigned long tag);

// ---- private attributes: creator text, odd group, element byte
MC_STATUS MC_Add_Private_Block(int id, const char *creator, unsigned short group);
MC_STATUS MC_Add_Private_Attribute(int id, const char *creator, unsigned short group, unsigned char element,
                                   MC_VR vr);
MC_STATUS MC_Set_pValue_Representation(int id, const char *creator, unsigned short group,
                                       unsigned char element, MC_VR vr);
MC_STATUS MC_Delete_Private_Attribute(int id, const char *creator, unsigned short group,
                                      unsigned char element);
MC_STATUS MC_Get_pAttribute_Info(int id, const char *creator, unsigned short group, unsigned char element,
                                 MC_VR *vr, int *count);
MC_STATUS MC_Get_pValue_Length(int id, const char *creator, unsigned short group, unsigned char element,
                               int valueNumber, unsigned long *length);
MC_STATUS MC_Get_pValue_To_String(int id, const char *creator, unsigned short group, unsigned char element,
                                  int size, char *value);
MC_STATUS MC_Get_Next_pValue_To_String(int id, const char *creator, unsigned short group,
                                       unsigned char element, int size, char *value);
MC_STATUS MC_Get_pValue_To_ShortInt(int id, const char *creator, unsigned short group, unsigned char element,
                                    short *value);
MC_STATUS MC_Get_Next_pValue_To_ShortInt(int id, const char *creator, unsigned short group,
                                         unsigned char element, short *value);
MC_STATUS MC_Get_pValue_To_Int(int id, const char *creator, unsigned short group, unsigned char element,
                               int *value);
MC_STATUS MC_Get_Next_pValue_To_Int(int id, const char *creator, unsigned short group, unsigned char element,
                                    int *value);
MC_STATUS MC_Get_pValue_To_Float(int id, const char *creator, unsigned short group, unsigned char element,
                                 float *value);
MC_STATUS MC_Get_Next_pValue_To_Float(int id, const char *creator, unsigned short group,
                                      unsigned char element, float *value);
MC_STATUS MC_Get_pValue_To_Double(int id, const char *creator, unsigned short group, unsigned char element,
                                  double *value);
MC_STATUS MC_Get_Next_pValue_To_Double(int id, const char *creator, unsigned short group,
                                       unsigned char element, double *value);
MC_STATUS MC_Get_pValue_To_Buffer(int id, const char *creator, unsigned short group, unsigned char element,
                                  int size, void *buffer, int *written);
MC_STATUS MC_Get_pValue_To_Function(int id, const char *creator, unsigned short group, unsigned char element,
                                    void *userInfo, MC_GetValueCallback callback);
MC_STATUS MC_Set_pValue_From_String(int id, const char *creator, unsigned short group, unsigned char element,
                                    const char *value);
MC_STATUS MC_Set_Next_pValue_From_String(int id, const char *creator, unsigned short group,
                                         unsigned char element, const char *value);
MC_STATUS MC_Set_pValue_From_ShortInt(int id, const char *creator, unsigned short group,
                                      unsigned char element, short value);
MC_STATUS MC_Set_Next_pValue_From_ShortInt(int id, const char *creator, unsigned short group,
                                           unsigned char element, short value);
MC_STATUS MC_Set_pValue_From_Int(int id, const char *creator, unsigned short group, unsigned char element,
                                 int value);
MC_STATUS MC_Set_Next_pValue_From_Int(int id, const char *creator, unsigned short group,
                                      unsigned char element, int value);
MC_STATUS MC_Set_pValue_From_Float(int id, const char *creator, unsigned short group, unsigned char element,
                                   float value);
MC_STATUS MC_Set_Next_pValue_From_Float(int id, const char *creator, unsigned short group,
                                        unsigned char element, float value);
MC_STATUS MC_Set_pValue_From_Double(int id, const char *creator, unsigned short group, unsigned char element,
                                    double value);
MC_STATUS MC_Set_Next_pValue_From_Double(int id, const char *creator, unsigned short group,
                                         unsigned char element, double value);
MC_STATUS MC_Set_pValue_From_Function(int id, const char *creator, unsigned short group,
                                      unsigned char element, void *userInfo, MC_SetValueCallback callback);

// Not of the toolkit's calls: how many messages are open now (for the memory
// checks of the benchmarks).
int MessagesAlive();

} // namespace plat
