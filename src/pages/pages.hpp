// The page modules built so far: sign-in, sign-out, the one-time link pages
// and the API token endpoint; the landing page; first-run setup.
#pragma once

namespace qordel {
class App;
}

namespace qordel::pages {

void install_sign_in(App& app);
void install_home(App& app);
void install_setup(App& app);
void install_master_items(App& app);
void install_catalog(App& app);

}  // namespace qordel::pages
