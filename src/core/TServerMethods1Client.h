#pragma once

// Placeholder until the proxy lands.
class TServerMethods1Client
{
public:
    virtual ~TServerMethods1Client() = default;
};
