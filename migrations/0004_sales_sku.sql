-- Sales SKUs: what customers buy (layer 2). Stock items are linked here by
-- `linked_item_id`.
CREATE TABLE sales_sku (
  id TEXT PRIMARY KEY,
  sales_sku_code TEXT NOT NULL,
  name_en TEXT NOT NULL,
  name_ar TEXT,
  category TEXT,
  sales_unit TEXT NOT NULL DEFAULT 'Pcs',
  sku_type TEXT,
  is_recipe_based BOOLEAN,
  bom_pending BOOLEAN,
  linked_item_id TEXT,
  linked_item_code TEXT,
  deduction_qty_in_base_unit REAL,
  odoo_product_id INTEGER,
  odoo_default_code TEXT,
  barcode TEXT,
  notes TEXT,
  active BOOLEAN,
  is_addon BOOLEAN,
  variant_group TEXT,
  description TEXT,
  image_url TEXT,
  revenue_tag TEXT,
  source TEXT,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);
CREATE UNIQUE INDEX sales_sku_code ON sales_sku (lower(sales_sku_code));
CREATE INDEX sales_sku_linked_item ON sales_sku (linked_item_id);
