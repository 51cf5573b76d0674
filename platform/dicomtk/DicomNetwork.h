#pragma once
// The network side of the DICOM toolkit: associations accepted and
// requested, and DIMSE messages read from and sent over them, named by
// integer identifiers with the toolkit's statuses (1 is success). Messages
// are the toolkit's own (DicomToolkit.h): a received data set arrives as a
// message, and a message's data set is what a request carries. Built on
// DCMTK's dcmnet; nothing above this layer sees a DCMTK type.
//
// The acceptor listens on the configuration file's [Network] ListenPort and
// takes the services of the named service list ("Services = A, B") plus
// Verification, in the transfer syntaxes the toolkit reads (explicit little
// endian preferred). Any calling host is taken; whom to serve is the
// caller's decision. Peers' titles and names are copied bounded and their
// data sets are read within a size limit, never trusted.
//
// DCMTK's own network warnings and errors are appended to the toolkit's log
// file (MC_CONFIG_LOG_FILE) when one is set.
//
// Before its first network call the layer sets TCP_NODELAY=1, which DCMTK
// reads: with Nagle's algorithm each message would wait ~40 ms. A send or a
// read that makes no progress for 10 s fails, on every connection.

#include "platform/dicomtk/DicomToolkit.h"

#include <cstddef>

namespace plat {

// DIMSE commands (C_STORE_RQ is in DicomToolkit.h).
enum : int {
  C_STORE_RSP = 0x8001,
  C_FIND_RQ = 0x0020,
  C_FIND_RSP = 0x8020,
  C_MOVE_RQ = 0x0021,
  C_MOVE_RSP = 0x8021,
  C_ECHO_RQ = 0x0030,
  C_ECHO_RSP = 0x8030,
  C_CANCEL_RQ = 0x0FFF,
};

// Reasons of a rejection.
enum : int {
  PERMANENT_NO_REASON_GIVEN = 1,
  TRANSIENT_LOCAL_LIMIT_EXCEEDED = 4,
  PERMANENT_CALLED_AE_TITLE_NOT_RECOGNIZED = 7,
};

// Command attributes a message may carry: a response's status (read with
// MC_Get_Value_To_UInt), a move's destination and a request's priority.
constexpr unsigned long MC_ATT_STATUS = 0x00000900;
constexpr unsigned long MC_ATT_MOVE_DESTINATION = 0x00000600;
// A response's Error Comment (read with MC_Get_Value_To_String) and a store
// request's Affected SOP Instance UID (set with MC_Set_Value_From_String).
constexpr unsigned long MC_ATT_ERROR_COMMENT = 0x00000902;
constexpr unsigned long MC_ATT_AFFECTED_SOP_INSTANCE_UID = 0x00001000;
constexpr unsigned long MC_ATT_SOP_CLASS_UID = 0x00080016;
constexpr unsigned long MC_ATT_SOP_INSTANCE_UID = 0x00080018;
// A move response's Number of Completed Sub-operations (read with
// MC_Get_Value_To_UInt); absent when the peer gave none.
constexpr unsigned long MC_ATT_NUMBER_OF_COMPLETED_SUBOPERATIONS = 0x00001021;

struct AssocInfo {
  char RemoteApplicationTitle[17];
  char LocalApplicationTitle[17];
  char RemoteIPAddress[64];
  int LocalPort;
};

// Listens on the configuration's ListenPort, for MC_Wait_For_Association: a
// port other than the one listened on is bound first, and only once it
// listens does the old one close, with the callers it holds (a caller of
// the old port is refused at connect from then on). A port that cannot be
// bound (taken, no right to it, none configured) leaves the one listened on
// so far taking callers; the status and `reason` say why. `listening` is
// the port that takes callers now (0 when none).
MC_STATUS MC_Listen_On_Configured_Port(int *listening, char *reason, int reasonSize);

// Waits up to timeoutSeconds for an association request on the port
// listened on (the configuration's ListenPort, bound at the first wait);
// appID is the application registered under the called title (else the one
// of the lowest number, else -1). Callers' requests are read side by side:
// each has 3 s for its whole request, one address at most 8 unfinished
// ones (a ninth connection is closed at once); MC_NEGOTIATION_ABORTED when
// a caller ran out of that time, went away or sent no association request.
MC_STATUS MC_Wait_For_Association(const char *serviceList, int timeoutSeconds, int *appID, int *assocID);
MC_STATUS MC_Get_Association_Info(int assocID, AssocInfo *info);
// Also an association in which no context was acceptable is accepted (the
// peer learns that every context was refused).
MC_STATUS MC_Accept_Association(int assocID);
// Ends the association; reason 1 (permanent, no reason given), 4 (transient,
// local limit exceeded) or 7 (permanent, called AE title not recognised).
MC_STATUS MC_Reject_Association(int assocID, int reason);

// Requests an association from the application's title to the remote one,
// proposing the services of the list, one presentation context each: a
// storage class in explicit and implicit VR little endian, JPEG lossless
// (selection value 1) and RLE, lossless all, so that nothing forwarded loses
// data; any other service in the two little endian syntaxes.
// MC_ASSOCIATION_REJECTED when the peer refused, MC_NEGOTIATION_ABORTED when
// it aborted or closed the connection before accepting, MC_TIMEOUT when it
// did not answer within AnswerTimeoutSeconds, MC_NETWORK_FAILURE when no
// connection came up within ConnectTimeoutSeconds (or the answer was not
// one), MC_EMPTY_SERVICE_LIST (nothing sent) when the configuration has no
// such list or it names no service.
constexpr int ConnectTimeoutSeconds = 10;
constexpr int AnswerTimeoutSeconds = 10;
MC_STATUS MC_Open_Association(int appID, int *assocID, const char *remoteAE, int *port, const char *host,
                              const char *serviceList);
// The negotiated services one by one; MC_NO_MORE_SERVICES after the last.
MC_STATUS MC_Get_First_Acceptable_Service(int assocID, char *serviceName, int size);
MC_STATUS MC_Get_Next_Acceptable_Service(int assocID, char *serviceName, int size);
// A negotiated service with the transfer syntax the peer accepted for it.
struct ServiceInfo {
  char ServiceName[48];
  TRANSFER_SYNTAX SyntaxType;
};
MC_STATUS MC_Get_First_Acceptable_Service(int assocID, ServiceInfo *info);
MC_STATUS MC_Get_Next_Acceptable_Service(int assocID, ServiceInfo *info);
// Release (or, for an association the peer released, just end) and abort;
// the identifier becomes -1. An abort tells the peer when it can take the
// word at once and closes the connection without waiting for the peer.
MC_STATUS MC_Close_Association(int *assocID);
MC_STATUS MC_Abort_Association(int *assocID);

// The next message: its identifier (the caller frees it with
// MC_Free_Message), service name and command. MC_TIMEOUT when nothing came,
// MC_ASSOCIATION_CLOSED when the peer released the association. A request
// whose data set arrived whole but does not decode gives MC_PARSE_ERROR, one
// whose data set would pass the receive budget MC_RECEIVE_BUDGET_EXCEEDED
// (its bytes read and dropped): no message then, but the service name and
// command are given, the association goes on and the request is answered
// like any other. A stream cut inside a message ends the association, and
// so does, on an association this process accepted, a message that moves
// less than 16,000 bytes of PDV values in some 10 s from its first byte to
// its last fragment (a command's values count up to 64 KiB; PDU and item
// headers, empty items and other PDUs count nothing): MC_TRANSFER_TOO_SLOW
// then, and the caller aborts the association.
MC_STATUS MC_Read_Message(int assocID, int timeoutSeconds, int *msgID, char *serviceName, int size,
                          int *command);
// Where the peer of an accepted association stands, told without waiting
// for a thread in a call on the association.
struct AssociationProgress {
  unsigned long long valueBytes; // PDV values moved since acceptance, as the floor counts them
  bool insideMessage;            // a message has begun and is not yet whole
  bool waitingForRoom;           // its data set waits for room in the receive budget
};
MC_STATUS MC_Get_Association_Progress(int assocID, AssociationProgress *progress);
// Shuts the connection of an accepted association down without waiting for
// a thread in a call on it: that call (a read, a send) fails at once, as
// one to come does, and the peer sees the connection closed. The thread
// then ends the association, as after any failed read.
MC_STATUS MC_Shut_Down_Association(int assocID);

// The bytes that received data sets may hold at once, over every
// association of the process (unbounded until set). A data set takes its
// size from it while it is read and keeps it until the next read on its
// association or the association's end (its message is dealt with by then).
void MC_Set_Receive_Budget(size_t bytes);

// A new message of a service for a request (C_FIND_RQ, C_MOVE_RQ,
// C_CANCEL_RQ) or a response (C_STORE_RSP, C_ECHO_RSP).
MC_STATUS MC_Open_Message(int *msgID, const char *serviceName, int command);
// A find, move or cancel request made by MC_Open_Message, or a store request:
// a message given MC_Set_Service_Command(C_STORE_RQ) and its Affected SOP
// Instance UID, sent with the data set in the syntax the peer accepted for
// its class. A store's response (C_STORE_RSP from MC_Read_Message) must
// answer this request's message id and instance, else the read gives
// MC_UNEXPECTED_RESPONSE; its Error Comment, if any, is in the response.
MC_STATUS MC_Send_Request_Message(int assocID, int msgID);
// Answers the last request read on the association with the status.
MC_STATUS MC_Send_Response_Message(int assocID, int status, int msgID);

MC_STATUS MC_Get_Value_To_UInt(int id, unsigned long tag, unsigned int *value);
// The resident size of the process in bytes.
MC_STATUS MC_Report_Memory(unsigned long *bytes);

} // namespace plat
