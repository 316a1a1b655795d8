// OpenAPI 3 and Swagger 2.0 documents as a collection and an environment: folders by tag,
// URLs and parameters, every body shape, security schemes as authorisation, examples, and
// references (internal only, loops refused, schema cycles cut).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "formats/imports.h"
#include "formats/records.h"

namespace velmora::backend::formats {
namespace {

// Imports YAML descriptions of an API and checks the requests, folders, authorisation, examples,
// environment and notes that come out. Several tests look at different sides of the same kPets
// text, and each imports it afresh, so none relies on another. imported() serves texts that must
// be accepted, while tests that expect a refusal call import_text and read the error. Larger texts
// with many references are generated by many_schemas.
Import imported(std::string_view yaml) {
  auto result = import_text(yaml);
  // ASSERT macros need a function that returns void, so a failure is only recorded here and the
  // caller gets an empty Import.
  EXPECT_TRUE(result.ok()) << result.error();
  return result.ok() ? std::move(result.value()) : Import{};
}

// Looks through the given list only and does not enter folders, so it suits operations without a
// tag. The reference points into the caller's list and is valid as long as that list is.
const Item& find(const std::vector<Item>& items, std::string_view name) {
  for (const Item& item : items) {
    if (item.name == name) return item;
  }
  // The item is static because the function returns a reference: a local one would be gone by the
  // time the caller reads it.
  static const Item kNone;
  ADD_FAILURE() << "no item " << name;
  return kNone;
}

// One document with a case for most rules: a title with blanks around it, a server variable with a
// default and one without, a query parameter declared at two levels, operations named by summary,
// by operationId or by neither, an operation that switches security off, a body reached through a
// reference, a schema that contains itself, and a TRACE operation.
constexpr std::string_view kPets = R"(openapi: 3.0.3
info: {title: "  Pet Shop  ", description: Pets for sale.}
servers:
  - url: https://{region}.pets.example/{version}/
    variables:
      region: {default: eu}
      version: {}
tags:
  - {name: pets, description: Everything about pets}
security:
  - bearerAuth: []
paths:
  /pets/{petId}:
    parameters:
      - {name: petId, in: path, required: true, schema: {type: integer}}
      - {name: X-Trace, in: header, schema: {type: string, default: off}}
      - {name: verbose, in: query, schema: {type: boolean}}
    get:
      tags: [pets, other]
      summary: Get a pet
      parameters:
        - {name: verbose, in: query, required: true, example: yes}
        - {name: fields, in: query, description: Fields to return, schema: {type: string}}
      responses:
        '200':
          description: The pet
          headers:
            X-Rate-Limit: {schema: {type: integer, example: 100}}
          content:
            application/json:
              schema: {$ref: '#/components/schemas/Pet'}
        '404':
          description: No such pet
          content:
            application/json:
              examples:
                gone: {summary: Gone for good, value: {error: gone}}
                never: {value: {error: never}}
        default:
          description: Trouble
    delete:
      operationId: deletePet
      security: []
      responses:
        '204': {description: Deleted}
    trace:
      responses: {'200': {description: x}}
  /pets:
    post:
      tags: [pets]
      requestBody: {$ref: '#/components/requestBodies/NewPet'}
      responses: {'201': {description: Created}}
  /upload:
    put:
      requestBody:
        content:
          multipart/form-data:
            schema:
              allOf:
                - {$ref: '#/components/schemas/Named'}
                - properties:
                    photo: {type: string, format: binary}
      responses: {}
  /form:
    patch:
      security: [{apiKeyQuery: []}]
      requestBody:
        content:
          application/x-www-form-urlencoded:
            schema:
              properties:
                a: {type: string, example: one}
                b: {type: integer}
      responses: {}
  /xml:
    post:
      requestBody:
        content:
          application/xml: {example: <pet/>}
      responses: {}
  /raw:
    post:
      requestBody:
        content:
          application/octet-stream: {}
      responses: {}
components:
  requestBodies:
    NewPet:
      content:
        application/json:
          example: {name: Rex}
  schemas:
    Named:
      properties:
        name: {type: string, example: Rex}
    Pet:
      type: object
      properties:
        id: {type: integer}
        name: {type: string}
        born: {type: string, format: date}
        parent: {$ref: '#/components/schemas/Pet'}
        tags: {type: array, items: {type: string, enum: [a, b]}}
        kind: {oneOf: [{type: string, example: dog}, {type: integer}]}
  securitySchemes:
    apiKeyQuery: {type: apiKey, in: query, name: key}
    bearerAuth: {type: http, scheme: bearer}
)";

TEST(OpenApiTest, OperationsBecomeRequestsInFoldersByFirstTag) {
  Import import = imported(kPets);
  ASSERT_EQ(import.format, FileFormat::OpenApi3);
  ASSERT_EQ(import.bundle.collections.size(), 1u);
  const Collection& c = import.bundle.collections[0];
  EXPECT_EQ(c.name, "Pet Shop");
  EXPECT_EQ(c.description, "Pets for sale.");
  std::vector<std::string> top;
  for (const Item& item : c.items) top.push_back(item.name);
  // A folder stands where its tag is first used, and operations without a tag stay at the top
  // level. The first operation has two tags but makes no folder for the second. A name comes from
  // the summary, then the operationId, then method and path.
  EXPECT_EQ(top,
            (std::vector<std::string>{"pets", "deletePet", "PUT /upload", "PATCH /form", "POST /xml", "POST /raw"}));
  const Item& folder = c.items[0];
  EXPECT_EQ(folder.kind, Item::Kind::Folder);
  EXPECT_EQ(folder.description, "Everything about pets");
  ASSERT_EQ(folder.children.size(), 2u);
  EXPECT_EQ(folder.children[0].name, "Get a pet");
  // This operation comes after deletePet in the document, yet it joins the folder its tag already
  // has.
  EXPECT_EQ(folder.children[1].name, "POST /pets");
  EXPECT_EQ(import_message(import),
            "Imported 1 collection with 7 requests in 1 folder, and 1 environment. TRACE operations were left out: a "
            "request has one of the methods GET, POST, PUT, PATCH, DELETE, HEAD and OPTIONS.");
}

TEST(OpenApiTest, UrlParametersAndHeaders) {
  Import import = imported(kPets);
  const Collection& c = import.bundle.collections[0];
  const Request& get = c.items[0].children[0].request;
  EXPECT_EQ(get.method, "GET");
  // Operation parameters replace path-level ones of the same name and place.
  EXPECT_EQ(get.url, "{{baseUrl}}/pets/{{petId}}?verbose=yes");
  ASSERT_EQ(get.params.size(), 2u);
  EXPECT_EQ(get.params[0], (Row{"verbose", "yes", "", true}));
  EXPECT_EQ(get.params[1], (Row{"fields", "", "Fields to return", false}));
  ASSERT_EQ(get.headers.size(), 1u);
  // The header is optional but has a default, which is enough to switch its row on. Unquoted off
  // and yes stay text, because only true and false are booleans in the core schema.
  EXPECT_EQ(get.headers[0], (Row{"X-Trace", "off", "", true}));
  EXPECT_EQ(get.body.mode, "none");
}

TEST(OpenApiTest, BodiesByMediaType) {
  Import import = imported(kPets);
  const Collection& c = import.bundle.collections[0];
  const Request& post = c.items[0].children[1].request;
  EXPECT_EQ(post.body.mode, "raw");
  EXPECT_EQ(post.body.language, "json");
  // The body is reached through a reference to components, and its example is printed with an
  // indent of two blanks. The media type also sets the language and adds the Content-Type header.
  EXPECT_EQ(post.body.raw, "{\n  \"name\": \"Rex\"\n}");
  EXPECT_EQ(post.headers[0], (Row{"Content-Type", "application/json", ""}));

  const Body& upload = find(c.items, "PUT /upload").request.body;
  EXPECT_EQ(upload.mode, "form-data");
  // The allOf parts are merged in order, so name from the referenced schema comes before photo.
  // The binary format turns photo into a file row, which is the last flag.
  ASSERT_EQ(upload.form_data.size(), 2u);
  EXPECT_EQ(upload.form_data[0], (Row{"name", "Rex", ""}));
  EXPECT_EQ(upload.form_data[1], (Row{"photo", "", "", true, true}));

  const Body& form = find(c.items, "PATCH /form").request.body;
  EXPECT_EQ(form.mode, "urlencoded");
  // A field without an example gets an empty value, even though it is an integer. A JSON body
  // sketched from a schema would hold 0 in its place.
  EXPECT_EQ(form.urlencoded, (std::vector<Row>{{"a", "one", ""}, {"b", "", ""}}));

  const Request& xml = find(c.items, "POST /xml").request;
  EXPECT_EQ(xml.body.mode, "raw");
  EXPECT_EQ(xml.body.language, "xml");
  // An example that is already text is used as it stands, without JSON quotes around it.
  EXPECT_EQ(xml.body.raw, "<pet/>");

  const Request& raw = find(c.items, "POST /raw").request;
  EXPECT_EQ(raw.body.mode, "binary");
  EXPECT_EQ(raw.headers[0], (Row{"Content-Type", "application/octet-stream", ""}));
}

TEST(OpenApiTest, SecuritySchemesBecomeTheCollectionsAuth) {
  Import import = imported(kPets);
  const Collection& c = import.bundle.collections[0];
  ASSERT_TRUE(c.auth);
  EXPECT_EQ((*c.auth)["type"], "bearer");
  EXPECT_EQ((*c.auth)["bearer"]["token"], "{{token}}");
  // Three cases of security: an operation that says nothing inherits from the collection, an empty
  // list means no authorisation at all, and a list of its own selects another scheme.
  EXPECT_EQ(c.items[0].children[0].request.auth["type"], "inherit");
  EXPECT_EQ(find(c.items, "deletePet").request.auth["type"], "none");
  const Value& query_key = find(c.items, "PATCH /form").request.auth;
  EXPECT_EQ(query_key["type"], "apikey");
  EXPECT_EQ(query_key["apikey"].dump(), R"({"key":"key","value":"{{apiKey}}","in":"query"})");

  ASSERT_EQ(import.bundle.environments.size(), 1u);
  const Environment& env = import.bundle.environments[0];
  EXPECT_EQ(env.name, "Pet Shop");
  // The region is filled in from its default, the version has none and stays a placeholder, and
  // the final slash is dropped, so that joining a path gives no double slash. The credentials are
  // secrets with empty values. They follow the order of use, the collection's first, not the order
  // in which the schemes are declared.
  EXPECT_EQ(env.variables, (std::vector<Variable>{{"baseUrl", "https://eu.pets.example/{{version}}", false, true, ""},
                                                  {"token", "", true, true, ""},
                                                  {"apiKey", "", true, true, ""}}));
}

TEST(OpenApiTest, ResponsesBecomeExamples) {
  Import import = imported(kPets);
  const Item& get = import.bundle.collections[0].items[0].children[0];
  // The 200 response gives one example from its schema, the 404 gives one for each of its two
  // named examples, and the default response gives the last.
  ASSERT_EQ(get.examples.size(), 4u);
  const Example& ok = get.examples[0];
  EXPECT_EQ(ok.name, "The pet");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.content_type, "application/json");
  EXPECT_EQ(ok.headers, (std::vector<Header>{{"X-Rate-Limit", "100"}}));
  // The schema's own reference to itself is cut, not followed forever.
  EXPECT_EQ(ok.body, R"({
  "id": 0,
  "name": "string",
  "born": "2024-01-01",
  "parent": {},
  "tags": [
    "a"
  ],
  "kind": "dog"
})");
  EXPECT_EQ(get.examples[1].name, "Gone for good");
  EXPECT_EQ(get.examples[1].status, 404);
  EXPECT_EQ(get.examples[1].body, "{\n  \"error\": \"gone\"\n}");
  // Without a summary an example is named by its key. The one before it has a summary, so its key
  // "gone" is not used.
  EXPECT_EQ(get.examples[2].name, "never");
  EXPECT_EQ(get.examples[3].name, "Trouble");
  // The default response stands for no particular code, so its status is absent rather than 0, and
  // without content its body is empty.
  EXPECT_EQ(get.examples[3].status, std::nullopt);
  EXPECT_EQ(get.examples[3].body, "");
}

TEST(OpenApiTest, ReferencesStayInsideTheDocument) {
  struct Case {
    std::string_view name, yaml, want_error, want_note;
  };
  // References that lead outside are left out with a single note that quotes the first of them,
  // while a loop or a pointer to nothing refuses the whole import. In the fourth case the two
  // schemas name each other under a schema member, and the lookup has to end without error or
  // note. In the last, %7E1a becomes ~1a and then /a, so percent signs are decoded before the
  // pointer's own escapes.
  const Case cases[] = {
      {"external file and address are not followed",
       "openapi: 3.0.0\ninfo: {title: T}\npaths:\n"
       "  /a: {$ref: 'paths.yaml#/a'}\n"
       "  /b:\n    get:\n      responses:\n        '200': {$ref: 'http://127.0.0.1:9/r.yaml'}\n"
       "  /c:\n    get:\n      responses:\n        '200': {$ref: '/etc/passwd'}\n",
       "",
       "References to other files or addresses are not followed, so what they name was left out (\"paths.yaml#/a\" "
       "and any others)."},
      {"a loop of references",
       "openapi: 3.0.0\ninfo: {title: T}\npaths:\n  /a: {$ref: '#/x-a'}\nx-a: {$ref: '#/x-b'}\nx-b: {$ref: '#/x-a'}\n",
       "The reference \"#/x-a\" leads back to itself.", ""},
      {"a pointer to nothing",
       "openapi: 3.0.0\ninfo: {title: T}\npaths:\n  /a: {$ref: '#/components/pathItems/none'}\n",
       "The reference \"#/components/pathItems/none\" points to nothing in the file.", ""},
      {"a schema that names itself through another as its schema",
       "openapi: 3.0.0\ninfo: {title: T}\npaths:\n  /a:\n    get:\n"
       "      parameters: [{name: q, in: query, schema: {$ref: '#/components/schemas/A'}}]\n"
       "      responses: {}\ncomponents:\n  schemas:\n"
       "    A: {schema: {$ref: '#/components/schemas/B'}}\n    B: {schema: {$ref: '#/components/schemas/A'}}\n",
       "", ""},
      {"escaped pointer tokens",
       "openapi: 3.0.0\ninfo: {title: T}\npaths:\n  /a/b: {get: {summary: AB, responses: {}}}\n"
       "  /c: {$ref: '#/paths/~1a~1b'}\n  /d: {$ref: '#/paths/%7E1a%7E1b'}\n",
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = import_text(c.yaml);
    if (!c.want_error.empty()) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.want_error);
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error();
    std::vector<std::string> want_notes;
    if (!c.want_note.empty()) want_notes.emplace_back(c.want_note);
    // Cases without a wanted note compare with an empty list, so an unexpected note fails them as
    // well.
    EXPECT_EQ(result->notes, want_notes);
  }
  // The index picks the case with escaped pointer tokens, so that case has to stay fifth in the
  // table. All three paths lead to the same operation, which is why the third request carries its
  // summary too.
  auto escaped = import_text(cases[4].yaml);
  ASSERT_TRUE(escaped.ok());
  EXPECT_EQ(escaped->bundle.collections[0].items.size(), 3u);
  EXPECT_EQ(escaped->bundle.collections[0].items[2].name, "AB");
}

// Generated documents: many schemas, each named by a request body and a response.
std::string many_schemas(int schemas, int missing) {
  std::string yaml = "openapi: 3.0.0\ninfo: {title: T}\ncomponents:\n  schemas:\n";
  for (int i = 0; i < schemas; ++i) {
    std::string n = std::to_string(i);
    // Each schema holds its own number and points to the next, and the remainder leads the last
    // one back to S0. The schemas therefore form one ring, and a sketch of any of them has to be
    // cut somewhere.
    yaml += "    S" + n + ": {type: object, properties: {n: {type: integer, example: " + n +
            "}, next: {$ref: '#/components/schemas/S" + std::to_string((i + 1) % schemas) + "'}}}\n";
  }
  yaml += "paths:\n";
  for (int i = 0; i < schemas; ++i) {
    // The path at the index missing gets a reference to S99, which does not exist while there are
    // fewer than 100 schemas. With -1 no path matches and every reference is good.
    std::string ref = "'#/components/schemas/S" + std::to_string(i == missing ? 99 : i) + "'";
    yaml += "  /s" + std::to_string(i) +
            ":\n    put:\n      requestBody: {content: {application/json: {schema: {$ref: " + ref +
            "}}}}\n      responses: {'200': {description: OK, content: {application/json: {schema: {$ref: " + ref +
            "}}}}}\n";
  }
  return yaml;
}

TEST(OpenApiTest, ManySchemasEachSketchedFromItsOwnReference) {
  Import import = imported(many_schemas(40, -1));
  const auto& items = import.bundle.collections[0].items;
  ASSERT_EQ(items.size(), 40u);
  // Takes the first, a middle and the last schema. For 39 the next number is 0, which covers the
  // step where the ring closes.
  for (int i : {0, 17, 39}) {
    SCOPED_TRACE(i);
    const Item& put = items[i];
    std::string n = std::to_string(i);
    std::string next = std::to_string((i + 1) % 40);
    std::string want = "{\n  \"n\": " + n + ",\n  \"next\": {\n    \"n\": " + next + ",";
    // Only the start is compared: the schema's own number and that of the next one. How deep the
    // sketch goes before it is cut is left open.
    EXPECT_TRUE(put.request.body.raw.starts_with(want)) << put.request.body.raw;
    ASSERT_EQ(put.examples.size(), 1u);
    // The request body and the response name the same schema, so both sketches must be equal.
    // Neighbouring paths must differ, which would fail if one sketch were reused for another
    // reference.
    EXPECT_EQ(put.examples[0].body, put.request.body.raw);
  }
  EXPECT_NE(items[17].request.body.raw, items[18].request.body.raw);
  // A single bad reference among forty paths refuses the whole import instead of leaving one
  // request without a body.
  auto missing = import_text(many_schemas(40, 30));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "The reference \"#/components/schemas/S99\" points to nothing in the file.");
}

TEST(OpenApiTest, SwaggerTwo) {
  Import import = imported(R"(swagger: "2.0"
info: {title: Files}
host: files.example
basePath: /api
schemes: [http, https]
consumes: [application/json]
securityDefinitions:
  login: {type: basic}
  oauth:
    type: oauth2
    flow: application
    tokenUrl: https://files.example/token
    scopes: {read: Read, write: Write}
security: [{oauth: [read]}]
paths:
  /files:
    post:
      tags: [files]
      consumes: [multipart/form-data]
      parameters:
        - {name: file, in: formData, type: file}
        - {name: note, in: formData, type: string, default: hi}
      responses:
        '201':
          description: Stored
          schema: {$ref: '#/definitions/File'}
    put:
      security: [{login: []}]
      parameters:
        - {name: body, in: body, schema: {$ref: '#/definitions/File'}}
        - {name: dry, in: query, type: boolean, required: true, x-example: true}
      responses:
        '200':
          description: Replaced
          examples: {application/json: {id: 7}, text/plain: seven}
definitions:
  File:
    properties:
      id: {type: integer, format: int64}
      name: {type: string}
)");
  ASSERT_EQ(import.format, FileFormat::Swagger2);
  const Collection& c = import.bundle.collections[0];
  ASSERT_TRUE(c.auth);
  EXPECT_EQ((*c.auth)["type"], "oauth2");
  // The application flow of Swagger 2.0 is the client credentials grant under its older name.
  EXPECT_EQ((*c.auth)["oauth2"]["grantType"], "client_credentials");
  EXPECT_EQ((*c.auth)["oauth2"]["accessTokenUrl"], "https://files.example/token");
  // The scope lists everything the scheme declares, although the requirement asks only for read.
  EXPECT_EQ((*c.auth)["oauth2"]["scope"], "read write");
  const Item& folder = c.items[0];
  // Only the first operation has a tag. The second belongs to the same path but stays at the top
  // level, after the folder.
  ASSERT_EQ(folder.children.size(), 1u);
  const Item& post = folder.children[0];
  EXPECT_EQ(post.request.url, "{{baseUrl}}/files");
  // The operation's own consumes replaces the one for the whole document, so its formData
  // parameters become form rows, and the type file marks a file row.
  EXPECT_EQ(post.request.body.mode, "form-data");
  EXPECT_EQ(post.request.body.form_data, (std::vector<Row>{{"file", "", "", true, true}, {"note", "hi", ""}}));
  ASSERT_EQ(post.examples.size(), 1u);
  EXPECT_EQ(post.examples[0].body, "{\n  \"id\": 0,\n  \"name\": \"string\"\n}");

  const Item& put = c.items[1];
  EXPECT_EQ(put.request.url, "{{baseUrl}}/files?dry=true");
  EXPECT_EQ(put.request.auth["type"], "basic");
  EXPECT_EQ(put.request.auth["basic"]["username"], "{{username}}");
  // This operation has no consumes of its own, so the document's JSON type applies, and the body
  // parameter's schema is sketched into a raw body.
  EXPECT_EQ(put.request.body.mode, "raw");
  EXPECT_EQ(put.request.body.raw, "{\n  \"id\": 0,\n  \"name\": \"string\"\n}");
  // There is one example for each media type. The JSON one is printed with indents, and the plain
  // text one is kept as it is, without quotes.
  ASSERT_EQ(put.examples.size(), 2u);
  EXPECT_EQ(put.examples[0].content_type, "application/json");
  EXPECT_EQ(put.examples[0].body, "{\n  \"id\": 7\n}");
  EXPECT_EQ(put.examples[1].body, "seven");

  const Environment& env = import.bundle.environments[0];
  // The address is put together from the first of the schemes, the host and the base path.
  EXPECT_EQ(env.variables[0], (Variable{"baseUrl", "http://files.example/api", false, true, ""}));
  std::vector<std::string> keys;
  for (const Variable& v : env.variables) keys.push_back(v.key);
  // The credentials of the document's own scheme come before those of the single operation,
  // although login is declared first.
  EXPECT_EQ(keys, (std::vector<std::string>{"baseUrl", "clientId", "clientSecret", "username", "password"}));
}

TEST(OpenApiTest, SchemesWithoutACounterpartAreNoted) {
  Import import = imported(
      "openapi: 3.1.0\ninfo: {title: T}\npaths: {}\n"
      "components:\n  securitySchemes:\n    oidc: {type: openIdConnect, openIdConnectUrl: https://x}\n"
      "    code: {type: oauth2, flows: {authorizationCode: {authorizationUrl: a, tokenUrl: b, scopes: {}}}}\n");
  const Collection& c = import.bundle.collections[0];
  // The document has no security member, yet the collection still gets its authorisation from the
  // one declared scheme that has a counterpart. The scheme listed before it is passed over with a
  // note and does not stop the import.
  ASSERT_TRUE(c.auth);
  EXPECT_EQ((*c.auth)["oauth2"]["accessToken"], "{{accessToken}}");
  EXPECT_EQ(import.notes,
            (std::vector<std::string>{
                "The security scheme \"oidc\" (openIdConnect) has no counterpart in Velmora, so it was left out."}));
}

}  // namespace
}  // namespace velmora::backend::formats
