-- The catalogue layers above stock items and sales SKUs: combo definitions,
-- recipes, modifier groups and channel prices.
CREATE TABLE combo_definitions (
  id TEXT PRIMARY KEY,
  sales_sku_id TEXT,
  sales_sku_code TEXT,
  fixed_components JSON,
  configurable_groups JSON,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);
CREATE INDEX combo_definitions_sku ON combo_definitions (sales_sku_id);

CREATE TABLE recipes (
  id TEXT PRIMARY KEY,
  sales_sku_id TEXT,
  sales_sku_code TEXT,
  sales_sku_name TEXT,
  yield_quantity REAL DEFAULT 1,
  components JSON,
  active BOOLEAN,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);
CREATE INDEX recipes_sku ON recipes (sales_sku_id);

CREATE TABLE modifier_groups (
  id TEXT PRIMARY KEY,
  group_code TEXT NOT NULL,
  name_en TEXT NOT NULL,
  name_ar TEXT,
  selection_type TEXT,
  default_min_selections REAL DEFAULT 0,
  default_max_selections REAL DEFAULT 1,
  category TEXT,
  active BOOLEAN,
  display_order REAL DEFAULT 0,
  notes TEXT,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);

CREATE TABLE channel_prices (
  id TEXT PRIMARY KEY,
  sales_sku_id TEXT NOT NULL,
  sales_sku_code TEXT,
  sales_sku_name TEXT,
  sku_type TEXT,
  channel_type TEXT NOT NULL,
  branch_id TEXT,
  branch_name TEXT,
  delivery_partner TEXT,
  price REAL NOT NULL DEFAULT 0,
  currency TEXT DEFAULT 'SAR',
  valid_from TEXT,
  valid_to TEXT,
  active BOOLEAN,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);
CREATE INDEX channel_prices_sku ON channel_prices (sales_sku_id);
