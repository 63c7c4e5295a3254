#pragma once

#include <QString>

#include <functional>

namespace kvt {

// The network configuration the connection subsystem asks for: the program's own route list
// is added to the system's route table when a connect starts and removed when the connection
// ends or the program closes. Callers keep the flag RoutesAdded and swallow any exception.
class NetworkConfiguration {
public:
    virtual ~NetworkConfiguration() = default;

    // Adds every used entry of the route list to the system route table.
    virtual void addrouterlist() = 0;
    // Removes from the system route table the routes that addrouterlist added.
    virtual void delrouterlist() = 0;

    // The route type selector changed (and once at the main window's show initialisation).
    // Nothing to do by default.
    virtual void routetypeChange(int itemIndex) { (void)itemIndex; }
    // Records the DNS setting of the physical adapter (the main window's show
    // initialisation). Nothing to do by default.
    virtual void getlocaldns() {}

    // The check before every mode-two dial (L2TP without IPsec): on first use the machine is
    // prepared, with a message to the user and the red status text given to `setStatusRed`.
    // False when the machine cannot be prepared: the user has been told, and the caller ends
    // the connect with the disconnect procedure. Nothing to prepare by default.
    virtual bool prepareModeTwo(const std::function<void(const QString&)>& setStatusRed) {
        (void)setStatusRed;
        return true;
    }
};

// Changes nothing: for tests and benchmarks that must leave the machine's network alone.
class InactiveNetworkConfiguration final : public NetworkConfiguration {
public:
    void addrouterlist() override;
    void delrouterlist() override;
};

} // namespace kvt
