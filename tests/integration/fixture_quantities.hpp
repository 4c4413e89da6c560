/*
 * Declares the hook that adds the quantity test page and its read-back route to an App.
 */
#pragma once

#include "app.hpp"

void install_quantity_fixture(qordel::App& app);
