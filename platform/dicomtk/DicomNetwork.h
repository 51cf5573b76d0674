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
// reads: with Nagle's algorithm each message would wait ~40 ms.

#include "platform/dicomtk/DicomToolkit.h"

namespace plat {

// Statuses of the network calls.
enum : MC_STATUS {
  MC_ASSOCIATION_CLOSED = 4002,     // the peer released the association
  MC_TIMEOUT = 4081,                // nothing arrived in time
  MC_UNKNOWN_HOST_CONNECTED = 4107, // never given: any calling host is taken
  MC_NEGOTIATION_ABORTED = 4115,    // the peer went away during negotiation
  MC_INVALID_ASSOC_ID = 4300,       // no association has this identifier
  MC_ASSOCIATION_ABORTED = 4301,    // the peer or the network ended the association
  MC_ASSOCIATION_REJECTED = 4302,   // the peer refused the association
  MC_NETWORK_FAILURE = 4303,        // listening, connecting or sending failed
  MC_UNEXPECTED_COMMAND = 4304,     // a DIMSE command this layer does not handle
  MC_NO_MORE_SERVICES = MC_NO_MORE_VALUES,
};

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
enum : int { PERMANENT_NO_REASON_GIVEN = 1, TRANSIENT_LOCAL_LIMIT_EXCEEDED = 4 };

// Command attributes a message may carry: a response's status (read with
// MC_Get_Value_To_UInt), a move's destination and a request's priority.
constexpr unsigned long MC_ATT_STATUS = 0x00000900;
constexpr unsigned long MC_ATT_MOVE_DESTINATION = 0x00000600;

struct AssocInfo {
  char RemoteApplicationTitle[17];
  char LocalApplicationTitle[17];
  char RemoteIPAddress[64];
  int LocalPort;
};

// Waits up to timeoutSeconds for an association request on the listen port;
// appID is the application registered under the called title (else the
// first registered one, else -1).
MC_STATUS MC_Wait_For_Association(const char *serviceList, int timeoutSeconds, int *appID, int *assocID);
MC_STATUS MC_Get_Association_Info(int assocID, AssocInfo *info);
// Also an association in which no context was acceptable is accepted (the
// peer learns that every context was refused).
MC_STATUS MC_Accept_Association(int assocID);
// Ends the association; reason 1 (permanent) or 4 (transient, local limit exceeded).
MC_STATUS MC_Reject_Association(int assocID, int reason);

// Requests an association from the application's title to the remote one,
// proposing the services of the list.
MC_STATUS MC_Open_Association(int appID, int *assocID, const char *remoteAE, int *port, const char *host,
                              const char *serviceList);
// The negotiated services one by one; MC_NO_MORE_SERVICES after the last.
MC_STATUS MC_Get_First_Acceptable_Service(int assocID, char *serviceName, int size);
MC_STATUS MC_Get_Next_Acceptable_Service(int assocID, char *serviceName, int size);
// Release (or, for an association the peer released, just end) and abort;
// the identifier becomes -1.
MC_STATUS MC_Close_Association(int *assocID);
MC_STATUS MC_Abort_Association(int *assocID);

// The next message: its identifier (the caller frees it with
// MC_Free_Message), service name and command. MC_TIMEOUT when nothing came,
// MC_ASSOCIATION_CLOSED when the peer released the association.
MC_STATUS MC_Read_Message(int assocID, int timeoutSeconds, int *msgID, char *serviceName, int size,
                          int *command);
// A new message of a service for a request (C_FIND_RQ, C_MOVE_RQ,
// C_CANCEL_RQ) or a response (C_STORE_RSP, C_ECHO_RSP).
MC_STATUS MC_Open_Message(int *msgID, const char *serviceName, int command);
MC_STATUS MC_Send_Request_Message(int assocID, int msgID);
// Answers the last request read on the association with the status.
MC_STATUS MC_Send_Response_Message(int assocID, int status, int msgID);

MC_STATUS MC_Get_Value_To_UInt(int id, unsigned long tag, unsigned int *value);
// The resident size of the process in bytes.
MC_STATUS MC_Report_Memory(unsigned long *bytes);

} // namespace plat
