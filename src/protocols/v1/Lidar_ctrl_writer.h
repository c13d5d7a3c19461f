#pragma once

// The way out of a V1 link's command channel, as Lidar_protocol sees it: the link's control
// interface implements it, tests put a recorder in its place. Called from the V1 engine
// thread.
class Lidar_ctrl_writer {
public:
    virtual ~Lidar_ctrl_writer() = default;

    // Sends len bytes as one datagram to the device. Returns the number of bytes written, 0
    // when nothing could be written (channel closed or busy), or -1 on a socket error.
    virtual int write_ctrl_data_to_interface(const unsigned char* data, int len) = 0;
};
