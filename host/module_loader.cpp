#include "host/module_loader.h"

A3d_Channel* PluginModule::CreateInstance() const {
    A3d_Channel* instance = initDll_();
    if (instance) instance->SetChannelInterfaceType(*getType_());
    return instance;
}
