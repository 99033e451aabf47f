// Content glue of ours for what a general audience gets and the families treatment does not
// (services/audience/audience.h): the named components of its own object (by type, those
// after it in the object's list) stay switched off under the families treatment, and until
// a mixed audience's answer is in; they are switched on once the answer gives the general
// treatment. Under a general audience it does nothing, so they start as the content has
// them. The ads layer puts the app-open manager and its main-menu binding here: the
// families treatment neither loads nor shows an app-open ad.
#pragma once

#include <string>
#include <vector>

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class GeneralAudienceOnly : public tb::Component {
 public:
  static constexpr const char* kTypeName = "GeneralAudienceOnly";
  static void Register(tb::ComponentRegistry& r);

  std::vector<std::string> components;  // type names of components of this object

 protected:
  // Before the components after it are created, so none of them starts.
  void Created() override;

 private:
  void Switch(bool on);
};

}  // namespace toybox
