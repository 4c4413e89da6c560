-- Stock items: layer 1 of the catalogue. Never deleted; retired by `active`.
CREATE TABLE items (
  id TEXT PRIMARY KEY,
  item_code TEXT NOT NULL,
  name_en TEXT NOT NULL,
  name_ar TEXT,
  category TEXT,
  subcategory TEXT,
  posting_group TEXT,
  source_type TEXT NOT NULL DEFAULT 'Central Kitchen',
  unit TEXT NOT NULL DEFAULT 'Pcs',
  barcode TEXT,
  keywords TEXT,
  active BOOLEAN,
  is_packed BOOLEAN,
  pack_unit TEXT,
  pack_unit_ar TEXT,
  pieces_per_pack REAL,
  cost_per_base_unit REAL,
  cost_currency TEXT,
  cost_updated_at TIMESTAMP,
  odoo_product_id INTEGER,
  can_be_stocked BOOLEAN,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);
-- Codes are unique without regard to case, also for two saves at once.
CREATE UNIQUE INDEX items_code ON items (lower(item_code));
CREATE INDEX items_created ON items (created_at);
