// The page's declarations of the backend's records (types.ts) and of each
// method's answer (backend.ts) against the field tables and answer kinds the
// backend exports: a field added, renamed, moved or retyped in C++, a record
// the page names differently, fails here.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { loadCommandList, type CommandList, type ExportedRecord } from '../../e2e/commandList.mjs';

function parse(file: string): ts.SourceFile {
  const path = resolve(__dirname, file);
  return ts.createSourceFile(path, readFileSync(path, 'utf8'), ts.ScriptTarget.Latest, true);
}

interface Declared {
  interfaces: Map<string, ts.InterfaceDeclaration>;
  aliases: Map<string, ts.TypeNode>;
}

function declarations(source: ts.SourceFile): Declared {
  const out: Declared = { interfaces: new Map(), aliases: new Map() };
  for (const s of source.statements) {
    if (ts.isInterfaceDeclaration(s)) out.interfaces.set(s.name.text, s);
    else if (ts.isTypeAliasDeclaration(s)) out.aliases.set(s.name.text, s.type);
  }
  return out;
}

const NUMBER_KINDS = /^(u|i)(8|16|32|64)$|^f(32|64)$/;

/**
 * How a TypeScript type fails to match a kind the backend writes (null when
 * it matches). A text may be narrowed to literals (the enum's texts, when the
 * backend exports them); a record is named by its own name.
 */
function typeProblem(
  list: CommandList,
  declared: Declared,
  node: ts.TypeNode,
  kind: string,
  values?: string[],
): string | null {
  const text = node.getText();
  if (ts.isParenthesizedTypeNode(node)) return typeProblem(list, declared, node.type, kind, values);
  const isNull = (n: ts.TypeNode) => ts.isLiteralTypeNode(n) && n.literal.kind === ts.SyntaxKind.NullKeyword;
  const members = ts.isUnionTypeNode(node) ? [...node.types] : [node];
  const nullable = members.some(isNull);
  if (kind.endsWith('?')) {
    if (!nullable) return `${text} lacks null (${kind})`;
    const rest = members.filter((m) => !isNull(m));
    if (rest.length === 1) return typeProblem(list, declared, rest[0], kind.slice(0, -1), values);
    return typeProblem(list, declared, ts.factory.createUnionTypeNode(rest), kind.slice(0, -1), values);
  }
  if (nullable) return `${text} allows null, ${kind} is never null`;
  if (kind === 'json') return null;
  if (kind === 'null')
    return node.kind === ts.SyntaxKind.VoidKeyword || isNull(node) ? null : `${text} is not null`;

  // A local alias stands for its type (JobKind, Severity, ...), not for a record.
  if (ts.isTypeReferenceNode(node) && !list.records.has(node.typeName.getText())) {
    const alias = declared.aliases.get(node.typeName.getText());
    if (alias) return typeProblem(list, declared, alias, kind, values);
  }
  if (kind.endsWith('[]')) {
    if (!ts.isArrayTypeNode(node)) return `${text} is not a list (${kind})`;
    return typeProblem(list, declared, node.elementType, kind.slice(0, -2), values);
  }
  if (kind === 'string') {
    const literals: string[] = [];
    for (const m of members) {
      const resolved =
        ts.isTypeReferenceNode(m) && declared.aliases.has(m.typeName.getText())
          ? declared.aliases.get(m.typeName.getText())!
          : m;
      const parts = ts.isUnionTypeNode(resolved) ? [...resolved.types] : [resolved];
      for (const p of parts) {
        if (p.kind === ts.SyntaxKind.StringKeyword) return null;
        if (ts.isLiteralTypeNode(p) && ts.isStringLiteral(p.literal)) literals.push(p.literal.text);
        else return `${text} is not a text`;
      }
    }
    if (values && values.length > 0 && [...literals].sort().join() !== [...values].sort().join())
      return `${text} names other texts than the backend's ${values.join(', ')}`;
    return null;
  }
  if (kind === 'bool') return node.kind === ts.SyntaxKind.BooleanKeyword ? null : `${text} is not boolean`;
  if (NUMBER_KINDS.test(kind)) return node.kind === ts.SyntaxKind.NumberKeyword ? null : `${text} is not a number`;
  if (ts.isTypeReferenceNode(node) && node.typeName.getText() === kind) return null;
  return `${text} is not ${kind}`;
}

/** What is wrong with the page's declaration of one record. */
function recordProblems(list: CommandList, declared: Declared, record: ExportedRecord): string[] {
  const name = record.name;
  if (record.elements) {
    const alias = declared.aliases.get(name);
    if (!alias || !ts.isTupleTypeNode(alias)) return [`${name}: types.ts declares no tuple for it`];
    if (alias.elements.length !== record.elements.length)
      return [`${name}: ${alias.elements.length} elements, the backend writes ${record.elements.length}`];
    return record.elements.flatMap((kind, i) => {
      const problem = typeProblem(list, declared, alias.elements[i], kind);
      return problem ? [`${name}[${i}]: ${problem}`] : [];
    });
  }
  const iface = declared.interfaces.get(name);
  if (!iface) return [`${name}: types.ts declares no interface for it`];
  const members = iface.members.filter(ts.isPropertySignature);
  const keys = members.map((m) => m.name.getText());
  const fields = record.fields ?? [];
  const problems: string[] = [];
  if (keys.join() !== fields.map((f) => f.key).join())
    problems.push(`${name}: keys ${keys.join(', ')}; the backend writes ${fields.map((f) => f.key).join(', ')}`);
  for (const f of fields) {
    const m = members.find((p) => p.name.getText() === f.key);
    if (!m || !m.type) continue;
    // The writer writes every key: only a field the reader may go without
    // can be left out of what the page sends.
    if (m.questionToken && f.presence === 'required') problems.push(`${name}.${f.key}: always written, not optional`);
    const problem = typeProblem(list, declared, m.type, f.kind, f.values);
    if (problem) problems.push(`${name}.${f.key}: ${problem}`);
  }
  return problems;
}

describe("the page's record types", () => {
  const list = loadCommandList();
  const declared = declarations(parse('types.ts'));

  it.each([...list.records.keys()])('%s is declared as the backend writes it', (name) => {
    expect(recordProblems(list, declared, list.records.get(name)!)).toEqual([]);
  });

  it('declares no record the backend does not write', () => {
    expect([...declared.interfaces.keys()].filter((n) => !list.records.has(n))).toEqual([]);
  });
});

describe("the methods' answer types", () => {
  const list = loadCommandList();
  const declared = declarations(parse('types.ts'));

  // entry<Answer, [params]>('command', ...) in backend.ts' commandTable.
  const answers = new Map<string, ts.TypeNode>();
  parse('backend.ts').forEachChild(function visit(node) {
    if (
      ts.isCallExpression(node) &&
      ts.isIdentifier(node.expression) &&
      node.expression.text === 'entry' &&
      node.typeArguments &&
      node.arguments.length > 0 &&
      ts.isStringLiteral(node.arguments[0])
    )
      answers.set(node.arguments[0].text, node.typeArguments[0]);
    node.forEachChild(visit);
  });

  it('has one per command', () => {
    expect([...answers.keys()].sort()).toEqual([...list.commands.keys()].sort());
  });

  it.each([...list.commands.values()].map((c) => [c.name, c.answer]))('%s answers %s', (command, kind) => {
    const node = answers.get(command);
    expect(node, `no entry<...>('${command}') in backend.ts`).toBeDefined();
    expect(typeProblem(list, declared, node!, kind)).toBeNull();
  });
});
