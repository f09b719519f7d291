// Argument decoding as the native dispatcher does it, from the command
// descriptions: the same keys, kinds and rejection texts.

export interface Schema {
  type?: string;
  format?: string;
  $ref?: string;
  anyOf?: Schema[];
  items?: Schema;
  enum?: string[];
  additionalProperties?: Schema;
}

export interface ArgumentDescription {
  name: string;
  key: string;
  schema: Schema;
}

export interface CommandDescription {
  name: string;
  arguments: ArgumentDescription[];
  result: { form: "none" | "value" | "fallible"; schema?: Schema; error?: Schema };
  documentation: string;
  asynchronous: boolean;
}

export interface CommandSchema {
  commands: CommandDescription[];
  $defs: Record<string, Schema & { title?: string }>;
}

/** A wire number the native reader takes for an integer: written without "." or exponent. */
function isWireInteger(n: number): boolean {
  return Number.isInteger(n) && !/[.eE]/.test(JSON.stringify(n));
}

/** A double as the native messages print it: shortest digits, no exponent, ".0" after a whole number. */
export function floatText(n: number): string {
  if (!Number.isFinite(n)) return String(n);
  const [mantissa, exponent] = Math.abs(n).toExponential().split("e");
  const digits = mantissa.replace(".", "");
  const point = Number(exponent) + 1;
  const sign = n < 0 ? "-" : "";
  if (point <= 0) return `${sign}0.${"0".repeat(-point)}${digits}`;
  if (point >= digits.length) return `${sign}${digits}${"0".repeat(point - digits.length)}.0`;
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
}

function debugQuoted(text: string): string {
  let out = '"';
  for (const ch of text) {
    const c = ch.codePointAt(0)!;
    if (ch === '"') out += '\\"';
    else if (ch === "\\") out += "\\\\";
    else if (ch === "\n") out += "\\n";
    else if (ch === "\r") out += "\\r";
    else if (ch === "\t") out += "\\t";
    else if (c === 0) out += "\\0";
    else if (c < 0x20 || c === 0x7f) out += `\\u{${c.toString(16)}}`;
    else out += ch;
  }
  return out + '"';
}

export function describeValue(v: unknown): string {
  if (v === null || v === undefined) return "null";
  if (typeof v === "boolean") return `boolean \`${v}\``;
  if (typeof v === "number") return isWireInteger(v) ? `integer \`${BigInt(v).toString()}\`` : `floating point \`${floatText(v)}\``;
  if (typeof v === "string") return `string ${debugQuoted(v)}`;
  if (Array.isArray(v)) return "sequence";
  return "map";
}

const invalidType = (v: unknown, expected: string) => `invalid type: ${describeValue(v)}, expected ${expected}`;
const invalidValue = (v: unknown, expected: string) => `invalid value: ${describeValue(v)}, expected ${expected}`;

function unknownVariant(name: string, variants: string[]): string {
  let out = `unknown variant \`${name}\`, expected `;
  if (variants.length === 2) return `${out}\`${variants[0]}\` or \`${variants[1]}\``;
  if (variants.length > 2) out += "one of ";
  return out + variants.map((v) => `\`${v}\``).join(", ");
}

export type Decoded = { ok: true; value: unknown } | { ok: false; reason: string };

const ok = (value: unknown): Decoded => ({ ok: true, value });
const fail = (reason: string): Decoded => ({ ok: false, reason });

function decodeEnum(v: unknown, name: string, variants: string[]): Decoded {
  if (name === "LogLevel") {
    if (typeof v === "string") {
      const lowered = v.replace(/[A-Z]/g, (c) => c.toLowerCase());
      return variants.includes(lowered) ? ok(lowered) : fail(unknownVariant(v, variants));
    }
    if (typeof v === "number" && isWireInteger(v) && v >= 0) {
      return v >= 1 && v <= 5 ? ok(variants[v - 1]) : fail(invalidValue(v, "1-5"));
    }
    return fail(invalidType(v, "a string or integer representing log level"));
  }
  if (typeof v === "string") return variants.includes(v) ? ok(v) : fail(unknownVariant(v, variants));
  if (v !== null && typeof v === "object" && !Array.isArray(v)) {
    const members = Object.entries(v);
    if (members.length !== 1) return fail("invalid value: map, expected map with a single key");
    const [variant, payload] = members[0];
    if (!variants.includes(variant)) return fail(unknownVariant(variant, variants));
    if (payload !== null) return fail(invalidType(payload, "unit"));
    return ok(variant);
  }
  return fail(invalidType(v, "string or map"));
}

export function decodeValue(v: unknown, schema: Schema, defs: CommandSchema["$defs"]): Decoded {
  if (schema.$ref) {
    const name = schema.$ref.replace("#/$defs/", "");
    const def = defs[name];
    if (def?.enum) return decodeEnum(v, name, def.enum);
    return ok(v);
  }
  if (schema.anyOf) {
    // Nullable: null or the value.
    if (v === null) return ok(null);
    return decodeValue(v, schema.anyOf.find((s) => s.type !== "null")!, defs);
  }
  switch (schema.type) {
    case "boolean":
      return typeof v === "boolean" ? ok(v) : fail(invalidType(v, "a boolean"));
    case "string":
      return typeof v === "string" ? ok(v) : fail(invalidType(v, "a string"));
    case "number": {
      const f32 = schema.format === "float";
      if (typeof v !== "number") return fail(invalidType(v, f32 ? "f32" : "f64"));
      const narrowed = f32 ? Math.fround(v) : v;
      if (!Number.isFinite(narrowed)) return fail(invalidValue(v, f32 ? "a finite f32" : "a finite f64"));
      return ok(narrowed);
    }
    case "integer": {
      const format = schema.format ?? "i64";
      if (typeof v !== "number" || !isWireInteger(v)) return fail(invalidType(v, format));
      if (format !== "i64" && v < 0) return fail(invalidValue(v, format));
      return ok(v);
    }
    case "array": {
      if (!Array.isArray(v)) return fail(invalidType(v, "a sequence"));
      const out: unknown[] = [];
      for (const element of v) {
        const decoded = decodeValue(element, schema.items!, defs);
        if (!decoded.ok) return decoded;
        out.push(decoded.value);
      }
      return ok(out);
    }
    case "null":
      return ok(null);
  }
  return ok(v);
}

const isNullable = (schema: Schema) => !!schema.anyOf?.some((s) => s.type === "null");

/** The decoded arguments in description order, or the rejection text of the first that fails. */
export function decodeArguments(
  command: CommandDescription,
  args: unknown,
  defs: CommandSchema["$defs"],
): { ok: true; values: unknown[] } | { ok: false; error: string } {
  const values: unknown[] = [];
  for (const argument of command.arguments) {
    const invalid = (reason: string) => ({
      ok: false as const,
      error: `invalid args \`${argument.key}\` for command \`${command.name}\`: ${reason}`,
    });
    if (args instanceof Uint8Array) {
      return invalid(`command ${command.name} expected a value for key ${argument.key} but the IPC call used a bytes payload`);
    }
    const object = (args ?? {}) as Record<string, unknown>;
    if (!(argument.key in object) || object[argument.key] === undefined) {
      if (isNullable(argument.schema)) {
        values.push(null);
        continue;
      }
      return invalid(`command ${command.name} missing required key ${argument.key}`);
    }
    const decoded = decodeValue(object[argument.key], argument.schema, defs);
    if (!decoded.ok) return invalid(decoded.reason);
    values.push(decoded.value);
  }
  return { ok: true, values };
}
