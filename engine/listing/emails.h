// Finding the e-mail addresses of a company's web page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::listing {

// The addresses of the page's mailto: links, then those in its text, each once, in the order
// found. Names of files ("logo@2x.png") and addresses that could not be delivered to are left out.
std::vector<std::string> FindEmails(std::string_view html);

// Whether an address has a valid form: a local part, one "@" and a domain with a top level of
// letters that is not a file type.
bool IsValidEmail(std::string_view address);

}  // namespace qm::listing
