// Sign-in, sign-out, the one-time link pages, the API token endpoint and
// the landing page.
#pragma once

namespace qordel {
class App;
}

namespace qordel::pages {

void install_sign_in(App& app);
void install_home(App& app);

}  // namespace qordel::pages
