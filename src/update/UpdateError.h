#pragma once

#include <QString>

namespace Quillmox {

/// Why an update check failed: a kind for code and a sentence for the user that says what
/// went wrong. The default value is "no error".
struct UpdateError {
    enum Kind {
        NoError,
        InsecureFeedUrl, ///< the feed address is neither https nor http on a loopback host
        InsecureRedirect, ///< the server redirected to an address that is not https
        Connection, ///< no connection, refused, DNS or TLS failure
        Timeout, ///< no complete answer within the time limit
        HttpStatus, ///< the server answered with a status other than 2xx
        TooLarge, ///< the answer exceeds the size limit
        MalformedFeed, ///< the answer is not a usable RSS 2.0 feed
        UnknownRunningVersion, ///< the running version is not a dotted version number
    };

    Kind kind = NoError;
    QString message;

    bool isError() const { return kind != NoError; }
};

} // namespace Quillmox
