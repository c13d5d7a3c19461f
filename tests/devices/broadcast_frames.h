#pragma once

#include <cstdint>
#include <vector>

// Discovery broadcasts typed from their byte layouts, shared by the tests of the parsers and
// of the listeners. CRCs were computed apart from the code under test.
namespace broadcast_frames {

using Bytes = std::vector<uint8_t>;

// An Elmet sensor's SDK broadcast.
inline const Bytes kSdkElmet = {
    0xAA,                                         // start
    0x01,                                         // version
    0x22, 0x00,                                   // total length 34
    0x00,                                         // frame type
    0x07, 0x00,                                   // sequence number 7
    0xD5, 0xF5,                                   // header CRC-16 over bytes 0-6, init 0x5155
    0x00, 0x00,                                   // command set 0, id 0
    'Q',  'S',  '0',  '3',  '0', '0', '0', '0',   // code "QS0300000000012"
    '0',  '0',  '0',  '0',  '0', '1', '2', 0x00,  //   and its NUL
    0x03,                                         // device type 3
    0x00, 0x00,                                   // reserved
    0x03, 0xE7, 0xC4, 0xED,                       // frame CRC-32 over bytes 0-29, init 0x454E440A
};

// A code field without NUL and a type byte this system does not know.
inline const Bytes kSdkFullCode = {
    0xAA, 0x01, 0x22, 0x00,                      // start, version, total length 34
    0x00, 0x08, 0x00,                            // frame type, sequence number 8
    0x1D, 0x76,                                  // header CRC-16
    0x00, 0x00,                                  // command set 0, id 0
    'A',  'B',  'C',  'D',  'E', 'F', 'G', 'H',  // code field of 16 characters
    'I',  'J',  'K',  'L',  'M', 'N', 'O', 'P',  //
    0xFF,                                        // device type byte 0xFF (negative)
    0x00, 0x00,                                  // reserved
    0xE8, 0x1D, 0x0F, 0x9E,                      // frame CRC-32
};

// kSdkElmet as a handshake (set 0, id 1), both CRCs valid.
inline const Bytes kSdkOtherCommand = {
    0xAA, 0x01, 0x22, 0x00, 0x00, 0x07, 0x00,        // start, version, length 34, type, sequence 7
    0xD5, 0xF5,                                      // header CRC-16
    0x00, 0x01,                                      // command set 0, id 1
    'Q',  'S',  '0',  '3',  '0',  '0',  '0',  '0',   // code
    '0',  '0',  '0',  '0',  '0',  '1',  '2',  0x00,  //
    0x03, 0x00, 0x00,                                // type 3, reserved
    0x45, 0xDC, 0xA3, 0x88,                          // frame CRC-32
};

// kSdkElmet with one more reserved byte: 35 bytes, both CRCs valid.
inline const Bytes kSdkLength35 = {
    0xAA, 0x01, 0x23, 0x00, 0x00, 0x07, 0x00,        // start, version, length 35, type, sequence 7
    0x91, 0xFE,                                      // header CRC-16
    0x00, 0x00,                                      // command set 0, id 0
    'Q',  'S',  '0',  '3',  '0',  '0',  '0',  '0',   // code
    '0',  '0',  '0',  '0',  '0',  '1',  '2',  0x00,  //
    0x03, 0x00, 0x00, 0x00,                          // type 3, three reserved bytes
    0x05, 0xBD, 0x67, 0x11,                          // frame CRC-32
};

// A header whose length field says 2, with a valid header CRC, padded to a broadcast's size.
inline const Bytes kSdkLength2 = {
    0xAA, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00,  // start, version, length 2, type, sequence 0
    0x4C, 0xD8,                                // header CRC-16
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // padding
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        //
};

// A first-generation Arkel sensor announcing command port 65000.
inline const Bytes kV1Arkel = {
    0x55,                                       // start
    0x20, 0x04,                                 // length word 32 | 0x0400
    0x7B,                                       // CRC-8 over bytes 0-2, init 0x77
    0x00, 0x00,                                 // sender, receiver
    0x03, 0x00,                                 // sequence number 3
    0x00,                                       // flags
    0x32, 0x21,                                 // command set 0x32, id 0x21
    'Q',  'V',  '0', '1', '0', '0', '0', '0',   // code "QV0100000000034"
    '0',  '0',  '0', '0', '0', '3', '4', 0x00,  //   and its NUL
    0x00,                                       // V1 type 0 (Arkel)
    0xE8, 0xFD,                                 // command port 65000
    0xE6, 0xD3,                                 // CRC-16 over bytes 0-29, init 0x3692
};

// Full code field, unknown type, and upper length bits that must be ignored.
inline const Bytes kV1FullCode = {
    0x55, 0x20, 0xFC,                            // start, length word 32 | 0xFC00
    0xCD,                                        // CRC-8
    0x00, 0x00, 0x04, 0x00,                      // sender, receiver, sequence number 4
    0x00, 0x32, 0x21,                            // flags, set 0x32, id 0x21
    'A',  'B',  'C',  'D',  'E', 'F', 'G', 'H',  // code field of 16 characters
    'I',  'J',  'K',  'L',  'M', 'N', 'O', 'P',  //
    0xFF,                                        // V1 type byte 0xFF (negative)
    0x51, 0xC3,                                  // command port 50001
    0x30, 0xA1,                                  // CRC-16
};

// kV1Arkel with command id 0x22, CRCs valid.
inline const Bytes kV1OtherId = {
    0x55, 0x20, 0x04, 0x7B,                        // start, length word, CRC-8
    0x00, 0x00, 0x03, 0x00, 0x00,                  // sender, receiver, sequence 3, flags
    0x32, 0x22,                                    // set 0x32, id 0x22
    'Q',  'V',  '0',  '1',  '0',  '0', '0', '0',   // code
    '0',  '0',  '0',  '0',  '0',  '3', '4', 0x00,  //
    0x00, 0xE8, 0xFD,                              // type 0, port 65000
    0x0D, 0xBA,                                    // CRC-16
};

// kV1Arkel with command set 0x33, CRCs valid.
inline const Bytes kV1OtherSet = {
    0x55, 0x20, 0x04, 0x7B,                        // start, length word, CRC-8
    0x00, 0x00, 0x03, 0x00, 0x00,                  // sender, receiver, sequence 3, flags
    0x33, 0x21,                                    // set 0x33, id 0x21
    'Q',  'V',  '0',  '1',  '0',  '0', '0', '0',   // code
    '0',  '0',  '0',  '0',  '0',  '3', '4', 0x00,  //
    0x00, 0xE8, 0xFD,                              // type 0, port 65000
    0x8A, 0xE4,                                    // CRC-16
};

// A header whose length word says 2, with a valid CRC-8, padded to a broadcast's size.
inline const Bytes kV1Length2 = {
    0x55, 0x02, 0x04,  // start, length word 2 | 0x0400
    0x2B,              // CRC-8
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // padding
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
};

}  // namespace broadcast_frames
